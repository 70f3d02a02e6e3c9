#pragma once

#include "TavoCore/AssetGroup.hpp"
#include "TavoCore/CameraAsset.hpp"
#include "TavoCore/DayKey.hpp"
#include "TavoCore/LedgerRecord.hpp"
#include "TavoCore/TextEquality.hpp"

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo {

// One capture day of a plan or a review: how many items, their byte total and
// their file names. The day is the row's identity; 0001-01-01 holds the
// undated items and sorts last.
struct DaySummary {
    DayKey day;
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    std::vector<std::string> filenames;

    // The day of every undated item.
    static constexpr DayKey undatedDay{1, 1, 1};

    // Day folders, from their estimated counts (bytes 0, no names).
    static std::vector<DaySummary> summarize(const std::vector<AssetGroup>& groups,
                                             const Calendar& calendar = Calendar::current());
    static std::vector<DaySummary> summarize(const std::vector<CameraAsset>& assets,
                                             const Calendar& calendar = Calendar::current());
    // Ledger records, from their fingerprints (reviewing a past run).
    static std::vector<DaySummary> summarize(const std::vector<LedgerRecord>& records,
                                             const Calendar& calendar = Calendar::current());

    friend bool operator==(const DaySummary& a, const DaySummary& b) {
        return a.day == b.day && a.count == b.count && a.bytes == b.bytes && textListEqual(a.filenames, b.filenames);
    }
};

}  // namespace tavo

template <>
struct std::hash<tavo::DaySummary> {
    std::size_t operator()(const tavo::DaySummary& s) const noexcept {
        return tavo::Hasher().combineAll(s.day.year, s.day.month, s.day.day, s.count, s.bytes, s.filenames).finalize();
    }
};
