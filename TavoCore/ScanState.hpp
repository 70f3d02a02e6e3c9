#pragma once

#include "TavoCore/DayKey.hpp"

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <optional>
#include <set>
#include <string>

namespace tavo {

// The ledger's state per camera and destination. No scan state means the
// camera was never imported to that destination.
struct ScanState {
    std::string cameraKey;
    std::string destinationKey;
    // Day folders and items dated before it are skipped by later runs.
    std::optional<Date> backfillCutoff;
    // When a run found every day folder of the card settled.
    std::optional<Date> completedAt;
    // Capture days left out at the first import; later runs skip them.
    std::set<DayKey> excludedDays;

    friend bool operator==(const ScanState& a, const ScanState& b) {
        return textEqual(a.cameraKey, b.cameraKey) && textEqual(a.destinationKey, b.destinationKey) &&
               a.backfillCutoff == b.backfillCutoff && a.completedAt == b.completedAt && a.excludedDays == b.excludedDays;
    }
};

template <>
struct JSONCoding<ScanState> {
    static constexpr std::string_view typeName = "ScanState";
    static Json encode(const ScanState& value, const Encoder& encoder);
    static ScanState decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::ScanState> {
    std::size_t operator()(const tavo::ScanState& value) const noexcept;
};
