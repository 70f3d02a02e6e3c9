#pragma once

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

// The file name (letter case kept), size and capture date by which an asset is
// recognised again; every ledger record keeps one.
struct AssetFingerprint {
    std::string filename;
    std::optional<std::int64_t> byteCount;
    std::optional<Date> captureDate;

    friend bool operator==(const AssetFingerprint& a, const AssetFingerprint& b);
};

template <>
struct JSONCoding<AssetFingerprint> {
    static constexpr std::string_view typeName = "AssetFingerprint";
    static Json encode(const AssetFingerprint& value, const Encoder& encoder);
    static AssetFingerprint decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::AssetFingerprint> {
    std::size_t operator()(const tavo::AssetFingerprint& value) const noexcept;
};
