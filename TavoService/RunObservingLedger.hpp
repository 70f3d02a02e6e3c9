#pragma once

#include "TavoCore/ImportLedger.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tavo {

// The ledger as one import run sees it: every call goes to the engine's
// ledger, while the run identifier that the run writes into its rows is
// noted, so that a run which failed or was cancelled before its final report
// is still recorded under the identifier its rows carry. When the run lets go
// of it, the run has ended; the engine waits for that before the next job.
class RunObservingLedger final : public ImportLedger {
public:
    // What the engine keeps of the observation after the ledger is gone.
    class Observation {
    public:
        std::optional<std::string> runID() const;
        // Blocks until every holder of the ledger has let go of it.
        void waitUntilReleased() const;

    private:
        friend class RunObservingLedger;
        mutable std::mutex mutex_;
        mutable std::condition_variable released_;
        std::optional<std::string> runID_;
        bool isReleased_ = false;
    };

    RunObservingLedger(std::shared_ptr<ImportLedger> ledger, std::shared_ptr<Observation> observation)
        : ledger_(std::move(ledger)), observation_(std::move(observation)) {}
    ~RunObservingLedger() override;

    std::vector<LedgerRecord> records(const std::string& cameraKey, const std::string& destinationKey) override;
    std::vector<LedgerRecord> recordsOfFile(const std::string& cameraKey, const std::string& destinationKey,
                                            const std::string& filename, std::optional<std::int64_t> byteCount) override;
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

private:
    std::shared_ptr<ImportLedger> ledger_;
    std::shared_ptr<Observation> observation_;
};

}  // namespace tavo
