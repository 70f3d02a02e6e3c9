#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavo {

// Whether a RAW file and its JPEG or HEIF companion are imported as two items
// or as one. Stored in a camera's sync settings as its raw text.
enum class PairingPolicy : std::uint8_t { separate, combineRawWithCompanion };

// The raw text, which is also the case name written in log lines.
constexpr std::string_view rawValue(PairingPolicy policy) {
    return policy == PairingPolicy::separate ? "separate" : "combineRawWithCompanion";
}

// Exact comparison: other letter case or any other text gives nullopt.
constexpr std::optional<PairingPolicy> pairingPolicyFromRawValue(std::string_view text) {
    if (text == "separate") return PairingPolicy::separate;
    if (text == "combineRawWithCompanion") return PairingPolicy::combineRawWithCompanion;
    return std::nullopt;
}

template <>
struct JSONCoding<PairingPolicy> {
    static constexpr std::string_view typeName = "PairingPolicy";
    static Json encode(PairingPolicy value, const Encoder& encoder);
    static PairingPolicy decode(const Decoder& decoder);
};

}  // namespace tavo
