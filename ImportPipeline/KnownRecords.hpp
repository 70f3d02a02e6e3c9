#pragma once

#include "TavoCore/AssetFingerprint.hpp"
#include "TavoCore/LedgerRecord.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavo {

// The ledger's records of one camera and destination during a run, found by
// the fingerprint of a listed file.
//
// The camera writes capture times without a time zone, and they are read in
// the computer's current zone; after the computer changes zone, the same file
// comes back with its capture time moved by the difference of the two zones.
// So a record of the same name and size whose capture time differs by whole
// quarter hours, by at most 26 hours (the widest gap between two zones), is
// this file too. Records of other cameras never meet here, and one camera
// gives two shots one name, one size and capture times exactly so far apart
// only after its counter restarts within a day.
//
// With a loader, the ledger is asked for the records of each name and size
// the first time a file of that name and size is looked up, so a run reads
// only the records of the files it lists, not every record of the camera.
// Records inserted during the run stay what the run decided: a later load of
// the same name and size never replaces them.
class KnownRecords {
public:
    // The ledger's records of one file name and byte count, any capture time.
    using Loader =
        std::function<std::vector<LedgerRecord>(const std::string& filename, std::optional<std::int64_t> byteCount)>;

    // Knows only what is inserted.
    KnownRecords() = default;
    explicit KnownRecords(Loader loader) : loader_(std::move(loader)) {}

    // Adds the record, or replaces the one of the same fingerprint.
    void insert(LedgerRecord record);
    // The record of the fingerprint, or of the same file read in another time
    // zone; nullptr when there is none. Lets the loader's failure through.
    const LedgerRecord* find(const AssetFingerprint& fingerprint);
    // Records held so far: loaded or inserted.
    std::size_t size() const { return records_.size(); }
    // How many names and sizes were asked of the loader.
    std::size_t loads() const { return loaded_.size(); }

    // Whether two capture times can be one local time read in two time zones.
    static bool isTimeZoneShift(Date a, Date b);

private:
    static std::string nameAndSize(const AssetFingerprint& fingerprint);
    void loadOnce(const AssetFingerprint& fingerprint, const std::string& key);

    Loader loader_;
    std::unordered_set<std::string> loaded_;
    std::unordered_map<AssetFingerprint, LedgerRecord> records_;
    std::unordered_map<std::string, std::vector<AssetFingerprint>> byNameAndSize_;
};

}  // namespace tavo
