#pragma once

#include "TavoCore/DestinationLocation.hpp"
#include "TavoCore/ImportDestinationKind.hpp"

#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstddef>
#include <map>
#include <string>

namespace tavo {

// The chosen destination in a storable form, turned back into a working
// destination by the provider of its kind.
struct DestinationConfiguration {
    ImportDestinationKind kind;
    std::string displayName;
    DestinationLocation location = DestinationLocation::builtIn();
    // Settings only the provider of the kind reads.
    std::map<std::string, std::string> options;

    // Options compare as maps: same keys with equal values, in any order.
    friend bool operator==(const DestinationConfiguration& a, const DestinationConfiguration& b);
};

template <>
struct JSONCoding<DestinationConfiguration> {
    static constexpr std::string_view typeName = "DestinationConfiguration";
    static Json encode(const DestinationConfiguration& value, const Encoder& encoder);
    static DestinationConfiguration decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::DestinationConfiguration> {
    std::size_t operator()(const tavo::DestinationConfiguration& value) const noexcept;
};
