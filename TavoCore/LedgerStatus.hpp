#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tavo {

// What the system did with one asset. The texts are stored; never change them.
enum class LedgerStatus : std::uint8_t { imported, alreadyPresent, excluded };

constexpr std::string_view rawValue(LedgerStatus status) {
    switch (status) {
        case LedgerStatus::imported: return "imported";
        case LedgerStatus::alreadyPresent: return "alreadyPresent";
        case LedgerStatus::excluded: return "excluded";
    }
    return {};
}

// Exact comparison: "Imported" is no status.
std::optional<LedgerStatus> ledgerStatusFromRawValue(std::string_view text);

template <>
struct JSONCoding<LedgerStatus> {
    static constexpr std::string_view typeName = "LedgerStatus";
    static Json encode(LedgerStatus value, const Encoder& encoder);
    static LedgerStatus decode(const Decoder& decoder);
};

}  // namespace tavo
