#pragma once

#include "TavoCore/TextEquality.hpp"

#include "TavoRuntime/Hasher.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

// An item already at the destination that is taken to be a given asset.
struct DestinationMatch {
    enum class Confidence : std::uint8_t { exact, probable };

    Confidence confidence = Confidence::exact;
    std::optional<std::string> externalIdentifier;
    // A sentence saying why the item is taken to be the same.
    std::string detail;

    friend bool operator==(const DestinationMatch& a, const DestinationMatch& b) {
        return a.confidence == b.confidence && optionalTextEqual(a.externalIdentifier, b.externalIdentifier) &&
               textEqual(a.detail, b.detail);
    }
};

}  // namespace tavo

template <>
struct std::hash<tavo::DestinationMatch> {
    std::size_t operator()(const tavo::DestinationMatch& m) const noexcept {
        return tavo::Hasher().combineAll(m.confidence, m.externalIdentifier, m.detail).finalize();
    }
};
