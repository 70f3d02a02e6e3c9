/*
 * Declares ReferenceLedger, a single class that implements both ImportLedger and RunHistory, so
 * one object can back either contract suite. Every override works on the in-memory vectors below
 * under one mutex.
 */
#pragma once

// The plainest possible ledger and history, here only so the contract suites
// are proven against something while the real ledgers are built elsewhere.

#include "TavoCore/ImportLedger.hpp"
#include "TavoCore/RunHistory.hpp"

#include <mutex>

namespace tavo::testing {

class ReferenceLedger final : public ImportLedger, public RunHistory {
public:
    std::vector<LedgerRecord> records(const std::string& cameraKey, const std::string& destinationKey) override;
    void record(const LedgerRecord& record) override;
    std::optional<ScanState> scanState(const std::string& cameraKey, const std::string& destinationKey) override;
    void saveScanState(const ScanState& state) override;
    std::vector<GroupScanState> groupStates(const std::string& cameraKey, const std::string& destinationKey) override;
    void saveGroupState(const GroupScanState& state) override;
    void removeGroupState(const std::string& cameraKey, const std::string& destinationKey, const std::string& groupName) override;
    std::vector<LedgerRecord> flaggedRecords(const std::string& cameraKey, const std::string& destinationKey) override;
    std::optional<std::string> lastRunID(const std::string& cameraKey, const std::string& destinationKey) override;
    std::vector<LedgerRecord> records(const std::string& inRun, const std::string& cameraKey,
                                      const std::string& destinationKey) override;

    void record(const RunRecord& run, const std::vector<RunItem>& items) override;
    std::vector<RunRecord> runs(std::int64_t limit) override;
    std::optional<RunRecord> run(const std::string& id) override;
    std::vector<RunItem> items(const std::string& ofRun) override;

private:
    // Guards all five vectors. Each method that touches them locks once, and the derived ledger
    // queries lock only through their call to records.
    std::mutex mutex_;
    // Vectors rather than maps: lookups are linear, and results keep insertion order until a
    // method sorts them.
    std::vector<LedgerRecord> records_;
    std::vector<ScanState> scans_;
    std::vector<GroupScanState> groups_;
    std::vector<RunRecord> runs_;
    std::vector<RunItem> items_;
};

}  // namespace tavo::testing
