#pragma once

#include "TavoCore/AssetFingerprint.hpp"
#include "TavoCore/LedgerRecord.hpp"

#include <cstddef>
#include <string>
#include <unordered_map>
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
class KnownRecords {
public:
    // Adds the record, or replaces the one of the same fingerprint.
    void insert(LedgerRecord record);
    // The record of the fingerprint, or of the same file read in another time
    // zone; nullptr when there is none.
    const LedgerRecord* find(const AssetFingerprint& fingerprint) const;
    std::size_t size() const { return records_.size(); }

    // Whether two capture times can be one local time read in two time zones.
    static bool isTimeZoneShift(Date a, Date b);

private:
    static std::string nameAndSize(const AssetFingerprint& fingerprint);

    std::unordered_map<AssetFingerprint, LedgerRecord> records_;
    std::unordered_map<std::string, std::vector<AssetFingerprint>> byNameAndSize_;
};

}  // namespace tavo
