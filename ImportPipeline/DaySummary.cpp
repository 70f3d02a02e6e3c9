/*
 * Builds one row per capture day from asset groups, camera assets or ledger records. Each overload
 * feeds its items into a DayTable, which keys rows by day in the given calendar and makes a row
 * the first time a day appears. The table then hands back the rows newest first, with undated
 * items in the undatedDay row.
 */
#include "ImportPipeline/DaySummary.hpp"

#include <algorithm>
#include <map>
#include <optional>

namespace tavo {

namespace {

// Rows collected per day; std::map keeps them ordered oldest first.
class DayTable {
public:
    explicit DayTable(const Calendar& calendar) : calendar_(calendar) {}

    DaySummary& row(const std::optional<Date>& captureDate) {
        // A missing capture date goes to undatedDay, which sorts before every real day in the map.
        const DayKey day = captureDate ? DayKey::from(*captureDate, calendar_) : DaySummary::undatedDay;
        auto [it, inserted] = rows_.try_emplace(day);
        // The day is set only when the row is new; later items for the same day add to the
        // existing row.
        if (inserted) it->second.day = day;
        return it->second;
    }

    // Newest day first, so the undated row 0001-01-01 comes last.
    std::vector<DaySummary> newestFirst() && {
        std::vector<DaySummary> result;
        result.reserve(rows_.size());
        for (auto it = rows_.rbegin(); it != rows_.rend(); ++it) result.push_back(std::move(it->second));
        return result;
    }

private:
    const Calendar& calendar_;
    std::map<DayKey, DaySummary> rows_;
};

}  // namespace

std::vector<DaySummary> DaySummary::summarize(const std::vector<AssetGroup>& groups, const Calendar& calendar) {
    DayTable table(calendar);
    // Only counts are added, and a group without an estimate adds 0; bytes and file names stay
    // empty.
    for (const AssetGroup& group : groups) table.row(group.date).count += group.estimatedAssetCount.value_or(0);
    return std::move(table).newestFirst();
}

std::vector<DaySummary> DaySummary::summarize(const std::vector<CameraAsset>& assets, const Calendar& calendar) {
    DayTable table(calendar);
    for (const CameraAsset& asset : assets) {
        DaySummary& row = table.row(asset.captureDate);
        row.count += 1;
        // An asset of unknown size adds 0 bytes but still counts as one item.
        row.bytes += asset.byteCount.value_or(0);
        row.filenames.push_back(asset.filename);
    }
    return std::move(table).newestFirst();
}

std::vector<DaySummary> DaySummary::summarize(const std::vector<LedgerRecord>& records, const Calendar& calendar) {
    DayTable table(calendar);
    for (const LedgerRecord& record : records) {
        DaySummary& row = table.row(record.fingerprint.captureDate);
        row.count += 1;
        row.bytes += record.fingerprint.byteCount.value_or(0);
        row.filenames.push_back(record.fingerprint.filename);
    }
    return std::move(table).newestFirst();
}

}  // namespace tavo
