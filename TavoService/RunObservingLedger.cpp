/*
 * Passes each query and write unchanged to the wrapped ledger, while `record` also notes in the
 * shared Observation the first run identifier it sees. The Observation is shared with the engine:
 * its mutex guards both the noted identifier and the released flag, and its condition variable
 * lets the engine block until this ledger's destructor sets that flag.
 */
#include "TavoService/RunObservingLedger.hpp"

#include "TavoCore/GroupScanState.hpp"
#include "TavoCore/LedgerRecord.hpp"
#include "TavoCore/ScanState.hpp"

namespace tavo {

std::optional<std::string> RunObservingLedger::Observation::runID() const {
    std::lock_guard lock(mutex_);
    return runID_;
}

void RunObservingLedger::Observation::waitUntilReleased() const {
    std::unique_lock lock(mutex_);
    // The predicate guards against spurious wakeups and returns at once when the destructor
    // already ran before this call.
    released_.wait(lock, [this] { return isReleased_; });
}

RunObservingLedger::~RunObservingLedger() {
    {
        // Setting the flag under the mutex before notifying means a waiter either sees it true in
        // its predicate check or is already waiting and is woken; without the lock a notification
        // could fall between its check and its wait.
        std::lock_guard lock(observation_->mutex_);
        observation_->isReleased_ = true;
    }
    observation_->released_.notify_all();
}

std::vector<LedgerRecord> RunObservingLedger::records(const std::string& cameraKey, const std::string& destinationKey) {
    return ledger_->records(cameraKey, destinationKey);
}

std::vector<LedgerRecord> RunObservingLedger::recordsOfFile(const std::string& cameraKey,
                                                           const std::string& destinationKey, const std::string& filename,
                                                           std::optional<std::int64_t> byteCount) {
    return ledger_->recordsOfFile(cameraKey, destinationKey, filename, byteCount);
}

void RunObservingLedger::record(const LedgerRecord& record) {
    ledger_->record(record);
    // Rows without a run identifier return before the lock is taken; of the rest, only the first
    // identifier seen is kept, and later rows never replace it, whatever identifier they carry.
    if (!record.runID) return;
    std::lock_guard lock(observation_->mutex_);
    if (!observation_->runID_) observation_->runID_ = record.runID;
}

std::optional<ScanState> RunObservingLedger::scanState(const std::string& cameraKey, const std::string& destinationKey) {
    return ledger_->scanState(cameraKey, destinationKey);
}

void RunObservingLedger::saveScanState(const ScanState& state) { ledger_->saveScanState(state); }

std::vector<GroupScanState> RunObservingLedger::groupStates(const std::string& cameraKey, const std::string& destinationKey) {
    return ledger_->groupStates(cameraKey, destinationKey);
}

void RunObservingLedger::saveGroupState(const GroupScanState& state) { ledger_->saveGroupState(state); }

void RunObservingLedger::removeGroupState(const std::string& cameraKey, const std::string& destinationKey,
                                          const std::string& groupName) {
    ledger_->removeGroupState(cameraKey, destinationKey, groupName);
}

std::vector<LedgerRecord> RunObservingLedger::flaggedRecords(const std::string& cameraKey, const std::string& destinationKey) {
    return ledger_->flaggedRecords(cameraKey, destinationKey);
}

std::optional<std::string> RunObservingLedger::lastRunID(const std::string& cameraKey, const std::string& destinationKey) {
    return ledger_->lastRunID(cameraKey, destinationKey);
}

std::vector<LedgerRecord> RunObservingLedger::records(const std::string& inRun, const std::string& cameraKey,
                                                      const std::string& destinationKey) {
    return ledger_->records(inRun, cameraKey, destinationKey);
}

}  // namespace tavo
