#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <string>

namespace tavo {

// The kind by which destination providers and configurations are matched
// ("apple.photos", "filesystem.directory"). Any text makes a kind.
struct ImportDestinationKind {
    std::string rawValue;

    const std::string& description() const { return rawValue; }

    friend bool operator==(const ImportDestinationKind& a, const ImportDestinationKind& b) {
        return textEqual(a.rawValue, b.rawValue);
    }
};

template <>
struct JSONCoding<ImportDestinationKind> {
    static constexpr std::string_view typeName = "ImportDestinationKind";
    static Json encode(const ImportDestinationKind& value, const Encoder& encoder);
    static ImportDestinationKind decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::ImportDestinationKind> {
    std::size_t operator()(const tavo::ImportDestinationKind& kind) const noexcept { return tavo::textHash(kind.rawValue); }
};
