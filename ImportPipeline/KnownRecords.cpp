#include "ImportPipeline/KnownRecords.hpp"

#include <chrono>

namespace tavo {

void KnownRecords::insert(LedgerRecord record) {
    AssetFingerprint fingerprint = record.fingerprint;
    const auto [entry, added] = records_.insert_or_assign(fingerprint, std::move(record));
    if (added) byNameAndSize_[nameAndSize(fingerprint)].push_back(std::move(fingerprint));
}

const LedgerRecord* KnownRecords::find(const AssetFingerprint& fingerprint) const {
    if (const auto exact = records_.find(fingerprint); exact != records_.end()) return &exact->second;
    if (!fingerprint.captureDate) return nullptr;
    const auto sameFile = byNameAndSize_.find(nameAndSize(fingerprint));
    if (sameFile == byNameAndSize_.end()) return nullptr;
    for (const AssetFingerprint& candidate : sameFile->second) {
        if (candidate.captureDate && isTimeZoneShift(*candidate.captureDate, *fingerprint.captureDate)) {
            return &records_.at(candidate);
        }
    }
    return nullptr;
}

bool KnownRecords::isTimeZoneShift(Date a, Date b) {
    using std::chrono::microseconds;
    const microseconds difference = a > b ? a - b : b - a;
    constexpr microseconds quarterHour = std::chrono::minutes(15);
    constexpr microseconds widest = std::chrono::hours(26);
    return difference > microseconds::zero() && difference <= widest && difference.count() % quarterHour.count() == 0;
}

std::string KnownRecords::nameAndSize(const AssetFingerprint& fingerprint) {
    return fingerprint.filename + '\0' + (fingerprint.byteCount ? std::to_string(*fingerprint.byteCount) : std::string("-"));
}

}  // namespace tavo
