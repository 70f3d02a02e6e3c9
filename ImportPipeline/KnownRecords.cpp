/*
 * Holds records by exact fingerprint, plus an index from name and size to fingerprints. find loads
 * that name and size from the ledger once, tries the exact fingerprint, then falls back to a
 * record of the same name and size whose capture time is shifted by a time-zone difference.
 */
#include "ImportPipeline/KnownRecords.hpp"

#include <chrono>

namespace tavo {

void KnownRecords::insert(LedgerRecord record) {
    AssetFingerprint fingerprint = record.fingerprint;
    const auto [entry, added] = records_.insert_or_assign(fingerprint, std::move(record));
    // Only a new fingerprint enters the index, so a replacement is not listed twice.
    if (added) byNameAndSize_[nameAndSize(fingerprint)].push_back(std::move(fingerprint));
}

const LedgerRecord* KnownRecords::find(const AssetFingerprint& fingerprint) {
    const std::string key = nameAndSize(fingerprint);
    loadOnce(fingerprint, key);
    if (const auto exact = records_.find(fingerprint); exact != records_.end()) return &exact->second;
    if (!fingerprint.captureDate) return nullptr;
    const auto sameFile = byNameAndSize_.find(key);
    if (sameFile == byNameAndSize_.end()) return nullptr;
    for (const AssetFingerprint& candidate : sameFile->second) {
        // The first shifted candidate in index order wins.
        if (candidate.captureDate && isTimeZoneShift(*candidate.captureDate, *fingerprint.captureDate)) {
            return &records_.at(candidate);
        }
    }
    return nullptr;
}

void KnownRecords::loadOnce(const AssetFingerprint& fingerprint, const std::string& key) {
    if (!loader_ || loaded_.contains(key)) return;
    // Marked only once the load succeeded: a failed one is asked again.
    std::vector<LedgerRecord> stored = loader_(fingerprint.filename, fingerprint.byteCount);
    loaded_.insert(key);
    for (LedgerRecord& record : stored) {
        AssetFingerprint storedFingerprint = record.fingerprint;
        // try_emplace keeps a record already held, such as one inserted during the run.
        if (records_.try_emplace(storedFingerprint, std::move(record)).second)
            byNameAndSize_[nameAndSize(storedFingerprint)].push_back(std::move(storedFingerprint));
    }
}

bool KnownRecords::isTimeZoneShift(Date a, Date b) {
    using std::chrono::microseconds;
    const microseconds difference = a > b ? a - b : b - a;
    constexpr microseconds quarterHour = std::chrono::minutes(15);
    constexpr microseconds widest = std::chrono::hours(26);
    // Example: 90 minutes apart is six quarter hours, so true; 10 minutes apart is false; a zero
    // difference is false.
    return difference > microseconds::zero() && difference <= widest && difference.count() % quarterHour.count() == 0;
}

std::string KnownRecords::nameAndSize(const AssetFingerprint& fingerprint) {
    // The NUL separator keeps name and size apart; an absent size is written as "-".
    return fingerprint.filename + '\0' + (fingerprint.byteCount ? std::to_string(*fingerprint.byteCount) : std::string("-"));
}

}  // namespace tavo
