/*
 * Implements ReferenceLedger with plain vectors and linear scans, all guarded by one mutex per
 * object. Ledger records are keyed by camera key, destination key and fingerprint; scan states by
 * the key pair; group states by the pair plus group name; runs by runID, with items attached to a
 * run by runID. Saving under an existing key replaces the old value, either in place or by erasing
 * it and then appending. The derived ledger queries call the pair-filtered records first, which
 * takes the lock, and then filter and sort their own copy without it.
 */
#include "tests/support/tests/ReferenceLedger.hpp"

#include <algorithm>

namespace tavo::testing {

namespace {

// A template, so one pair check serves LedgerRecord, ScanState and GroupScanState, since each has
// a cameraKey and a destinationKey.
template <class T>
bool samePair(const T& value, const std::string& camera, const std::string& destination) {
    return value.cameraKey == camera && value.destinationKey == destination;
}

// Stable, so records with equal recordedAt keep the order in which they sit in records_.
void sortByRecordedAt(std::vector<LedgerRecord>& records) {
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.recordedAt < b.recordedAt; });
}

}  // namespace

std::vector<LedgerRecord> ReferenceLedger::records(const std::string& cameraKey, const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    std::vector<LedgerRecord> found;
    for (const auto& r : records_) {
        if (samePair(r, cameraKey, destinationKey)) found.push_back(r);
    }
    return found;
}

void ReferenceLedger::record(const LedgerRecord& record) {
    std::lock_guard lock(mutex_);
    for (auto& r : records_) {
        // A record with the same pair and fingerprint is overwritten where it stands, so it keeps
        // its position in records_.
        if (samePair(r, record.cameraKey, record.destinationKey) && r.fingerprint == record.fingerprint) {
            r = record;
            return;
        }
    }
    records_.push_back(record);
}

std::optional<ScanState> ReferenceLedger::scanState(const std::string& cameraKey, const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    for (const auto& s : scans_) {
        if (samePair(s, cameraKey, destinationKey)) return s;
    }
    return std::nullopt;
}

void ReferenceLedger::saveScanState(const ScanState& state) {
    std::lock_guard lock(mutex_);
    // Erasing before appending leaves at most one state per key pair, because every write of a
    // scan state goes through here.
    std::erase_if(scans_, [&](const auto& s) { return samePair(s, state.cameraKey, state.destinationKey); });
    scans_.push_back(state);
}

std::vector<GroupScanState> ReferenceLedger::groupStates(const std::string& cameraKey, const std::string& destinationKey) {
    std::lock_guard lock(mutex_);
    std::vector<GroupScanState> found;
    for (const auto& g : groups_) {
        if (samePair(g, cameraKey, destinationKey)) found.push_back(g);
    }
    return found;
}

void ReferenceLedger::saveGroupState(const GroupScanState& state) {
    std::lock_guard lock(mutex_);
    std::erase_if(groups_, [&](const auto& g) {
        return samePair(g, state.cameraKey, state.destinationKey) && g.groupName == state.groupName;
    });
    groups_.push_back(state);
}

void ReferenceLedger::removeGroupState(const std::string& cameraKey, const std::string& destinationKey,
                                       const std::string& groupName) {
    std::lock_guard lock(mutex_);
    std::erase_if(groups_, [&](const auto& g) { return samePair(g, cameraKey, destinationKey) && g.groupName == groupName; });
}

std::vector<LedgerRecord> ReferenceLedger::flaggedRecords(const std::string& cameraKey, const std::string& destinationKey) {
    // The lock is taken inside records, so this method must not lock mutex_ itself; std::mutex is
    // not recursive.
    std::vector<LedgerRecord> found = records(cameraKey, destinationKey);
    std::erase_if(found, [](const auto& r) { return !r.flagged; });
    sortByRecordedAt(found);
    return found;
}

std::optional<std::string> ReferenceLedger::lastRunID(const std::string& cameraKey, const std::string& destinationKey) {
    std::vector<LedgerRecord> found = records(cameraKey, destinationKey);
    // Records without a runID are dropped. After the ascending stable sort, the last record is the
    // latest recorded one, and among equal times it is the one stored last.
    std::erase_if(found, [](const auto& r) { return !r.runID; });
    sortByRecordedAt(found);
    if (found.empty()) return std::nullopt;
    return found.back().runID;
}

std::vector<LedgerRecord> ReferenceLedger::records(const std::string& inRun, const std::string& cameraKey,
                                                   const std::string& destinationKey) {
    std::vector<LedgerRecord> found = records(cameraKey, destinationKey);
    // An empty runID never equals inRun, so records without a run are always left out.
    std::erase_if(found, [&](const auto& r) { return r.runID != inRun; });
    sortByRecordedAt(found);
    return found;
}

void ReferenceLedger::record(const RunRecord& run, const std::vector<RunItem>& items) {
    std::lock_guard lock(mutex_);
    // Erasing the old run and all of its items first makes recording again a full replacement
    // rather than a merge.
    std::erase_if(runs_, [&](const auto& r) { return r.runID == run.runID; });
    std::erase_if(items_, [&](const auto& i) { return i.runID == run.runID; });
    runs_.push_back(run);
    // Each item is copied and given the run's ID, so an item passed with a different runID is
    // still filed under this run.
    for (RunItem item : items) {
        item.runID = run.runID;
        items_.push_back(item);
    }
}

std::vector<RunRecord> ReferenceLedger::runs(std::int64_t limit) {
    std::lock_guard lock(mutex_);
    std::vector<RunRecord> sorted = runs_;
    // Sorted by descending finish time; the stable sort leaves runs with equal times in the order
    // they were recorded.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.finishedAt > b.finishedAt; });
    // A negative limit counts as zero, which keeps the erase offset from going negative; with four
    // runs, runs(2) keeps the first two of the sorted copy.
    if (limit < 0) limit = 0;
    if (sorted.size() > static_cast<std::size_t>(limit)) sorted.erase(sorted.begin() + limit, sorted.end());
    return sorted;
}

std::optional<RunRecord> ReferenceLedger::run(const std::string& id) {
    std::lock_guard lock(mutex_);
    for (const auto& r : runs_) {
        if (r.runID == id) return r;
    }
    return std::nullopt;
}

std::vector<RunItem> ReferenceLedger::items(const std::string& ofRun) {
    std::lock_guard lock(mutex_);
    std::vector<RunItem> found;
    for (const auto& i : items_) {
        if (i.runID == ofRun) found.push_back(i);
    }
    // Sorting on every read returns items in sequence order however they were recorded; std::sort
    // is not stable, so duplicate sequences come back in no fixed order.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
    return found;
}

}  // namespace tavo::testing
