#pragma once

#include "TavoCore/AssetFingerprint.hpp"
#include "TavoCore/ImportLedger.hpp"
#include "TavoCore/RunHistory.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tavo {

// The import ledger and run history kept in memory for the life of the
// process, used when the database cannot be opened. It never fails and never
// logs. Unlike the SQLite ledger it identifies a record by its whole
// fingerprint, exactly (letter case and sub-second capture times count), and a
// save replaces the stored record whole; run items keep the run identifiers
// they were recorded with.
class InMemoryImportLedger final : public ImportLedger, public RunHistory {
public:
    InMemoryImportLedger() = default;

    // ImportLedger
    std::vector<LedgerRecord> records(const std::string& cameraKey, const std::string& destinationKey) override;
    void record(const LedgerRecord& record) override;
    std::optional<ScanState> scanState(const std::string& cameraKey, const std::string& destinationKey) override;
    void saveScanState(const ScanState& state) override;
    std::vector<GroupScanState> groupStates(const std::string& cameraKey, const std::string& destinationKey) override;
    void saveGroupState(const GroupScanState& state) override;
    void removeGroupState(const std::string& cameraKey, const std::string& destinationKey,
                          const std::string& groupName) override;
    std::vector<LedgerRecord> flaggedRecords(const std::string& cameraKey, const std::string& destinationKey) override;
    std::optional<std::string> lastRunID(const std::string& cameraKey, const std::string& destinationKey) override;
    std::vector<LedgerRecord> records(const std::string& inRun, const std::string& cameraKey,
                                      const std::string& destinationKey) override;

    // RunHistory. A negative limit returns every run, as the SQLite ledger does.
    void record(const RunRecord& run, const std::vector<RunItem>& items) override;
    std::vector<RunRecord> runs(std::int64_t limit) override;
    std::optional<RunRecord> run(const std::string& id) override;
    std::vector<RunItem> items(const std::string& ofRun) override;

private:
    // Camera key and destination key; a pair of texts cannot mix up two pairs
    // the way a joined text could.
    using PairKey = std::pair<std::string, std::string>;
    struct RunEntry {
        RunRecord run;
        std::vector<RunItem> items;
    };

    std::vector<LedgerRecord> pairRecords(const std::string& cameraKey, const std::string& destinationKey) const;

    std::mutex mutex_;
    std::map<PairKey, std::unordered_map<AssetFingerprint, LedgerRecord>> rows_;
    std::map<PairKey, ScanState> scans_;
    std::map<PairKey, std::map<std::string, GroupScanState>> groupScans_;
    std::map<std::string, RunEntry> runLog_;
};

}  // namespace tavo
