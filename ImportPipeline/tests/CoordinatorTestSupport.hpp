/*
 * Supports coordinator tests: a scripted CardFolder becomes one day group and its camera assets,
 * and drive() pulls a run's event stream to its end, turning each event into a short line.
 * RunOutcome keeps those lines, the events in the same order, the report of the Finished event and
 * any exception that ended the stream, so tests can assert exact sequences. waitUntilReleased
 * polls a shared object's use count until only the test holds it. FailingLedger wraps another
 * ledger, counts reads and throws on chosen reads or writes before they reach the inner ledger.
 */
#pragma once

// A scripted card, a fresh destination and ledger, and a run driver that
// turns a run's events into short lines for exact sequence assertions.

#include "ImportPipeline/ImportCoordinator.hpp"
#include "ImportPipeline/InMemoryImportLedger.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"

#include "tests/support/FakeCameraSource.hpp"
#include "tests/support/Eventually.hpp"
#include "tests/support/FakeImportDestination.hpp"
#include "tests/support/TestValues.hpp"

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavo::testing {

// One day folder of a scripted card: its day and its files, oldest first.
// Files sharing a name without extension share a capture second.
struct CardFolder {
    DayKey day;
    std::vector<std::string> files;
};

inline AssetGroup groupOf(const CardFolder& folder) {
    // The group's count is the number of files, dated in the current calendar.
    return makeDayGroup(folder.day, static_cast<std::int64_t>(folder.files.size()), Calendar::current());
}

// Returns one 1000-byte asset per file, dated group.date plus ten minutes times its stem's index,
// so group.date must hold a value.
inline std::vector<CameraAsset> assetsOf(const CardFolder& folder) {
    const AssetGroup group = groupOf(folder);
    std::vector<CameraAsset> assets;
    std::map<std::string, std::int64_t> minuteOfStem;
    for (const auto& file : folder.files) {
        const auto stem = uppercased(deletingPathExtension(file));
        // size() is read before insertion, so the first stem gets 1; a repeated stem keeps its
        // index: A.JPG and A.ARW both land at +10 min, B.JPG at +20 min.
        const auto minute = minuteOfStem.try_emplace(stem, static_cast<std::int64_t>(minuteOfStem.size()) + 1).first->second;
        assets.push_back(makeAsset(file, group, 1000, *group.date + std::chrono::minutes(minute * 10)));
    }
    return assets;
}

inline std::string skipReasonName(GroupSkipReason reason) {
    switch (reason) {
        case GroupSkipReason::excludedDay: return "excludedDay";
        case GroupSkipReason::beforeCutoff: return "beforeCutoff";
        case GroupSkipReason::notSelected: return "notSelected";
        case GroupSkipReason::settled: return "settled";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

inline std::string skipName(const SkipReason& reason) {
    switch (reason.caseOf()) {
        case SkipReason::Case::alreadyRecorded:
            // getIf cannot be null here, because caseOf() returns the variant index and the Case
            // enumerators follow the variant's alternative order.
            return "alreadyRecorded(" + std::string(rawValue(reason.getIf<SkipReason::AlreadyRecorded>()->status)) + ")";
        case SkipReason::Case::alreadyInDestination: return "alreadyInDestination";
        case SkipReason::Case::excludedByBackfill: return "excludedByBackfill";
        case SkipReason::Case::videoExcluded: return "videoExcluded";
    }
    return "?";
}

// One short line per event; download progress as "downloading NAME b/t".
inline std::string line(const ImportEvent& event) {
    // Each alternative is chosen at compile time by if constexpr; any other type gives "other". A
    // missing total prints -1, for example "downloading DSC1.ARW 512/-1", and a missing external
    // identifier prints "-".
    return std::visit(
        [](const auto& e) -> std::string {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, ImportEvent::ListingGroups>) return "listingGroups";
            else if constexpr (std::is_same_v<E, ImportEvent::PreparingDestination>) return "preparingDestination";
            else if constexpr (std::is_same_v<E, ImportEvent::ScanningGroup>)
                return fmt::format("scanning {} {}/{}", e.group.name, e.index, e.total);
            else if constexpr (std::is_same_v<E, ImportEvent::GroupSkipped>)
                return "groupSkipped " + e.group.name + " " + skipReasonName(e.reason);
            else if constexpr (std::is_same_v<E, ImportEvent::CheckingItem>)
                return fmt::format("checking {} {}", e.group.name, e.index);
            else if constexpr (std::is_same_v<E, ImportEvent::GroupFailed>) return "groupFailed " + e.group.name;
            else if constexpr (std::is_same_v<E, ImportEvent::OverallProgress>)
                return fmt::format("progress {}/{} skipped {}", e.finished, e.total, e.skipped);
            else if constexpr (std::is_same_v<E, ImportEvent::GroupPlanned>)
                return fmt::format("planned {} import {} recorded {} present {} excluded {}", e.group.name, e.toImport,
                                   e.alreadyRecorded, e.alreadyPresent, e.excluded);
            else if constexpr (std::is_same_v<E, ImportEvent::StoppedEarly>) return "stoppedEarly " + e.at.name;
            else if constexpr (std::is_same_v<E, ImportEvent::Downloading>)
                return e.progress ? fmt::format("downloading {} {}/{}", e.asset.filename, e.progress->bytesTransferred,
                                                e.progress->totalBytes.value_or(-1))
                                  : "downloading " + e.asset.filename;
            else if constexpr (std::is_same_v<E, ImportEvent::Delivered>)
                return "delivered " + e.asset.filename + " as " + e.receipt.externalIdentifier.value_or("-");
            else if constexpr (std::is_same_v<E, ImportEvent::Skipped>)
                return "skipped " + e.asset.filename + " " + skipName(e.reason);
            else if constexpr (std::is_same_v<E, ImportEvent::Warning>) return "warning " + e.warning.asset.filename;
            else if constexpr (std::is_same_v<E, ImportEvent::Failed>) return "failed " + e.failure.asset.filename;
            else if constexpr (std::is_same_v<E, ImportEvent::Finished>) return "finished";
            else return "other";
        },
        event.value());
}

// lines and events share indexes; report stays empty unless a Finished event arrived.
struct RunOutcome {
    std::vector<std::string> lines;
    std::vector<ImportEvent> events;
    std::optional<ImportRunReport> report;
    std::exception_ptr error;

    // The lines that start with one of the prefixes, in order.
    std::vector<std::string> only(std::initializer_list<std::string_view> prefixes) const {
        // Line order is kept, not prefix order, and the break adds a line once even when several
        // prefixes match: only({"delivered", "skipped"}).
        std::vector<std::string> kept;
        for (const auto& l : lines) {
            for (auto prefix : prefixes) {
                if (l.starts_with(prefix)) {
                    kept.push_back(l);
                    break;
                }
            }
        }
        return kept;
    }
    template <class E>
    bool failedWith() const {
        if (!error) return false;
        try {
            // Rethrowing and catching by E makes a subclass of E match too; with no stored error
            // the answer is false.
            std::rethrow_exception(error);
        } catch (const E&) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

inline RunOutcome drive(ImportCoordinator& coordinator) {
    RunOutcome outcome;
    auto stream = coordinator.run();
    try {
        // The stream ends on an empty optional; an exception from next() ends the loop and is
        // kept, with every earlier line and event still recorded.
        while (auto event = stream.next()) {
            outcome.lines.push_back(line(*event));
            // Read before the move below, which would leave the event hollow.
            if (const auto* finished = event->getIf<ImportEvent::Finished>()) outcome.report = finished->report;
            outcome.events.push_back(std::move(*event));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

// Waits until only the test holds `object`: the run's thread has let go of
// everything it shared.
template <class T>
void waitUntilReleased(const std::shared_ptr<T>& object) {
    // use_count of 1 means the test's own pointer is the only one left; polling stops after two
    // minutes with a failed expectation.
    EXPECT_TRUE(test_support::eventually([&] { return object.use_count() == 1; }, std::chrono::minutes(2)))
        << "the run still holds what it shared";
}

// A ledger that forwards to another, counts record reads and fails chosen
// writes or reads.
class FailingLedger final : public ImportLedger {
public:
    // Only record reads, file reads, record writes and group-state saves are altered; every other
    // call forwards unchanged.
    explicit FailingLedger(std::shared_ptr<ImportLedger> inner) : inner_(std::move(inner)) {}

    // Writes of records with this status fail after `successes` such writes succeeded.
    void failRecordsOf(LedgerStatus status, int successes) {
        // With successes 2, the first two writes of that status pass and every later one throws,
        // since the count stays at 0; writes of other statuses always pass.
        failStatus_ = status;
        successesLeft_ = successes;
    }
    // From then on every saveGroupState throws before the inner ledger is touched.
    void failGroupStates() { failGroupStates_ = true; }
    // Every read of a file's records fails.
    void failFileReads() { failFileReads_ = true; }

    // Reads of every record of a pair, and of the records of one file.
    std::atomic<int> wholeReads{0};
    std::atomic<int> fileReads{0};

    std::vector<LedgerRecord> records(const std::string& c, const std::string& d) override {
        ++wholeReads;
        return inner_->records(c, d);
    }
    std::vector<LedgerRecord> recordsOfFile(const std::string& c, const std::string& d, const std::string& filename,
                                            std::optional<std::int64_t> byteCount) override {
        ++fileReads;
        // The read is counted even when it then fails, and the inner ledger is not asked.
        if (failFileReads_) throw std::runtime_error("The ledger database disk image is malformed.");
        return inner_->recordsOfFile(c, d, filename, byteCount);
    }
    void record(const LedgerRecord& record) override {
        if (failStatus_ && record.status == *failStatus_) {
            // Throws before forwarding, so a failed write never reaches the inner ledger.
            if (successesLeft_ == 0) throw std::runtime_error("The ledger database is full.");
            --successesLeft_;
        }
        inner_->record(record);
    }
    std::optional<ScanState> scanState(const std::string& c, const std::string& d) override { return inner_->scanState(c, d); }
    void saveScanState(const ScanState& s) override { inner_->saveScanState(s); }
    std::vector<GroupScanState> groupStates(const std::string& c, const std::string& d) override {
        return inner_->groupStates(c, d);
    }
    void saveGroupState(const GroupScanState& s) override {
        if (failGroupStates_) throw std::runtime_error("The ledger database is locked.");
        inner_->saveGroupState(s);
    }
    void removeGroupState(const std::string& c, const std::string& d, const std::string& g) override {
        inner_->removeGroupState(c, d, g);
    }
    std::vector<LedgerRecord> flaggedRecords(const std::string& c, const std::string& d) override {
        return inner_->flaggedRecords(c, d);
    }
    std::optional<std::string> lastRunID(const std::string& c, const std::string& d) override { return inner_->lastRunID(c, d); }
    std::vector<LedgerRecord> records(const std::string& r, const std::string& c, const std::string& d) override {
        return inner_->records(r, c, d);
    }

private:
    std::shared_ptr<ImportLedger> inner_;
    std::optional<LedgerStatus> failStatus_;
    int successesLeft_ = 0;
    bool failGroupStates_ = false;
    std::atomic<bool> failFileReads_{false};
};

}  // namespace tavo::testing
