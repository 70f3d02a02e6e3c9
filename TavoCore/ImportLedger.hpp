#pragma once

#include "TavoCore/GroupScanState.hpp"
#include "TavoCore/LedgerRecord.hpp"
#include "TavoCore/ScanState.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// The store that remembers every asset handled per camera and destination, so
// that nothing is imported twice. Implementations run their operations one at
// a time: a read after a completed save from the same caller sees the save.
// Every operation is scoped to one camera key and one destination key, and
// throws the implementation's own error when its storage fails.
class ImportLedger {
public:
    virtual ~ImportLedger() = default;

    // Every record of the pair, in no particular order.
    virtual std::vector<LedgerRecord> records(const std::string& cameraKey, const std::string& destinationKey) = 0;

    // The pair's records of one file name (exactly, case kept) and byte count
    // (absent matches absent), whatever their capture time, in no particular
    // order. A run asks this for each file it lists instead of reading every
    // record of the camera; a store with an index answers it without a scan.
    virtual std::vector<LedgerRecord> recordsOfFile(const std::string& cameraKey, const std::string& destinationKey,
                                                    const std::string& filename, std::optional<std::int64_t> byteCount) {
        std::vector<LedgerRecord> found = records(cameraKey, destinationKey);
        std::erase_if(found, [&](const LedgerRecord& record) {
            return record.fingerprint.filename != filename || record.fingerprint.byteCount != byteCount;
        });
        return found;
    }

    // Adds the record, or replaces the one with the same camera key,
    // destination key and fingerprint.
    virtual void record(const LedgerRecord& record) = 0;

    // Nullopt when none was ever saved: the camera was never imported there.
    virtual std::optional<ScanState> scanState(const std::string& cameraKey, const std::string& destinationKey) = 0;

    // Replaces the pair's cutoff, marker and excluded days (absent replaces present).
    virtual void saveScanState(const ScanState& state) = 0;

    // Every group state of the pair, in no particular order.
    virtual std::vector<GroupScanState> groupStates(const std::string& cameraKey, const std::string& destinationKey) = 0;

    // Replaces the item count, videos left out and settled time of that group.
    virtual void saveGroupState(const GroupScanState& state) = 0;

    // Nothing happens when the group has no state.
    virtual void removeGroupState(const std::string& cameraKey, const std::string& destinationKey,
                                  const std::string& groupName) = 0;

    // The pair's flagged records, oldest recordedAt first.
    virtual std::vector<LedgerRecord> flaggedRecords(const std::string& cameraKey, const std::string& destinationKey) = 0;

    // The runID of the latest-recorded record of the pair that has one.
    virtual std::optional<std::string> lastRunID(const std::string& cameraKey, const std::string& destinationKey) = 0;

    // The pair's records of that run, oldest recordedAt first.
    virtual std::vector<LedgerRecord> records(const std::string& inRun, const std::string& cameraKey,
                                              const std::string& destinationKey) = 0;
};

}  // namespace tavo
