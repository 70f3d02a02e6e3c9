/*
 * Serves the ledger and the run history from maps guarded by one mutex. Ledger rows, scan states
 * and folder states are keyed by the camera and destination pair; runs are keyed by run id and
 * stored with their items. Each public method holds mutex_ for its whole body and returns copies,
 * so no caller keeps a reference into the maps. pairRecords is the shared reader and expects its
 * caller to hold the lock. Flagged and per-run records come back oldest first, runs newest first,
 * and items by sequence.
 */
#include "ImportPipeline/InMemoryImportLedger.hpp"

#include <algorithm>
#include <cstddef>

namespace tavo {

namespace {

// A stable sort, so records with equal recordedAt keep their input order, which is the hash map's
// iteration order.
void sortOldestFirst(std::vector<LedgerRecord>& records) {
    std::stable_sort(records.begin(), records.end(),
                     [](const LedgerRecord& a, const LedgerRecord& b) { return a.recordedAt < b.recordedAt; });
}

}  // namespace

std::vector<LedgerRecord> InMemoryImportLedger::pairRecords(const std::string& cameraKey,
                                                            const std::string& destinationKey) const {
    // Called only with mutex_ already held; std::mutex is not recursive, so locking here would
    // deadlock the callers.
    std::vector<LedgerRecord> result;
    const auto pair = rows_.find({cameraKey, destinationKey});
    if (pair == rows_.end()) return result;
    result.reserve(pair->second.size());
    // The order follows the unordered_map, so plain records() returns no particular order.
    for (const auto& [fingerprint, record] : pair->second) result.push_back(record);
    return result;
}

std::vector<LedgerRecord> InMemoryImportLedger::records(const std::string& cameraKey, const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    return pairRecords(cameraKey, destinationKey);
}

void InMemoryImportLedger::record(const LedgerRecord& record) {
    std::lock_guard lock(mutex_);
    // operator[] creates the pair's inner map on its first record. The fingerprint then picks the
    // slot, so two records differing only in letter case stay apart.
    rows_[{record.cameraKey, record.destinationKey}].insert_or_assign(record.fingerprint, record);
}

std::optional<ScanState> InMemoryImportLedger::scanState(const std::string& cameraKey, const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    const auto found = scans_.find({cameraKey, destinationKey});
    if (found == scans_.end()) return std::nullopt;
    return found->second;
}

void InMemoryImportLedger::saveScanState(const ScanState& state) {
    std::lock_guard lock(mutex_);
    scans_.insert_or_assign({state.cameraKey, state.destinationKey}, state);
}

std::vector<GroupScanState> InMemoryImportLedger::groupStates(const std::string& cameraKey,
                                                              const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    std::vector<GroupScanState> result;
    const auto pair = groupScans_.find({cameraKey, destinationKey});
    if (pair == groupScans_.end()) return result;
    // The inner std::map yields the states in ascending group-name order.
    for (const auto& [name, state] : pair->second) result.push_back(state);
    return result;
}

void InMemoryImportLedger::saveGroupState(const GroupScanState& state) {
    std::lock_guard lock(mutex_);
    groupScans_[{state.cameraKey, state.destinationKey}].insert_or_assign(state.groupName, state);
}

void InMemoryImportLedger::removeGroupState(const std::string& cameraKey, const std::string& destinationKey,
                                            const std::string& groupName) {
    std::lock_guard lock(mutex_);
    const auto pair = groupScans_.find({cameraKey, destinationKey});
    // An unknown pair or group name is a no-op; an emptied inner map stays in groupScans_.
    if (pair != groupScans_.end()) pair->second.erase(groupName);
}

std::vector<LedgerRecord> InMemoryImportLedger::flaggedRecords(const std::string& cameraKey,
                                                               const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    std::vector<LedgerRecord> result = pairRecords(cameraKey, destinationKey);
    // Filters the copy, then orders the survivors oldest first.
    std::erase_if(result, [](const LedgerRecord& r) { return !r.flagged; });
    sortOldestFirst(result);
    return result;
}

std::optional<std::string> InMemoryImportLedger::lastRunID(const std::string& cameraKey,
                                                           const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    // This points into rows_ and is valid only while the lock is held; the run id is copied out
    // before returning.
    const LedgerRecord* latest = nullptr;
    const auto pair = rows_.find({cameraKey, destinationKey});
    if (pair == rows_.end()) return std::nullopt;
    for (const auto& [fingerprint, record] : pair->second) {
        if (!record.runID) continue;
        // The strict comparison means that on equal recordedAt, the record met first in hash-map
        // order stays the latest.
        if (!latest || record.recordedAt > latest->recordedAt) latest = &record;
    }
    if (!latest) return std::nullopt;
    return latest->runID;
}

std::vector<LedgerRecord> InMemoryImportLedger::records(const std::string& inRun, const std::string& cameraKey,
                                                        const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    std::vector<LedgerRecord> result = pairRecords(cameraKey, destinationKey);
    // Records without a run id never match any run.
    std::erase_if(result, [&](const LedgerRecord& r) { return !r.runID || *r.runID != inRun; });
    sortOldestFirst(result);
    return result;
}

void InMemoryImportLedger::record(const RunRecord& run, const std::vector<RunItem>& items) {
    std::lock_guard lock(mutex_);
    // Replaces both the run and its item list whole, so recording a run again drops items that are
    // no longer listed.
    runLog_.insert_or_assign(run.runID, RunEntry{run, items});
}

std::vector<RunRecord> InMemoryImportLedger::runs(std::int64_t limit) {
    std::lock_guard lock(mutex_);
    std::vector<RunRecord> result;
    // A zero limit returns nothing without copying the log.
    if (limit == 0) return result;
    result.reserve(runLog_.size());
    for (const auto& [id, entry] : runLog_) result.push_back(entry.run);
    std::stable_sort(result.begin(), result.end(),
                     [](const RunRecord& a, const RunRecord& b) { return a.finishedAt > b.finishedAt; });
    // Truncates only a positive limit smaller than the count. With 5 runs, limit 3 keeps the three
    // newest, while limit 10 or -1 keeps all 5.
    if (limit > 0 && static_cast<std::uint64_t>(limit) < result.size()) {
        result.erase(result.begin() + static_cast<std::ptrdiff_t>(limit), result.end());
    }
    return result;
}

std::optional<RunRecord> InMemoryImportLedger::run(const std::string& id) {
    std::lock_guard lock(mutex_);
    const auto found = runLog_.find(id);
    if (found == runLog_.end()) return std::nullopt;
    return found->second.run;
}

std::vector<RunItem> InMemoryImportLedger::items(const std::string& ofRun) {
    std::lock_guard lock(mutex_);
    const auto found = runLog_.find(ofRun);
    // An unknown run id gives an empty list, not an error.
    if (found == runLog_.end()) return {};
    // The history's promise is ascending sequence; items recorded out of order
    // are put in order here, equal sequences keeping the order they came in.
    std::vector<RunItem> items = found->second.items;
    // Sorts a copy, leaving the stored list in the order it was recorded.
    std::stable_sort(items.begin(), items.end(),
                     [](const RunItem& a, const RunItem& b) { return a.sequence < b.sequence; });
    return items;
}

}  // namespace tavo
