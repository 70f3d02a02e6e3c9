#pragma once

#include "TavoCore/DestinationItemReference.hpp"

#include "TavoRuntime/Hasher.hpp"

#include <cstddef>
#include <vector>

namespace tavo {

// What a removal did with each reference it was given.
struct RemovalReport {
    std::vector<DestinationItemReference> removed;
    // No longer at the destination.
    std::vector<DestinationItemReference> missing;
    // There, but not matching the reference; left in place.
    std::vector<DestinationItemReference> mismatched;

    friend bool operator==(const RemovalReport&, const RemovalReport&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::RemovalReport> {
    std::size_t operator()(const tavo::RemovalReport& r) const noexcept {
        return tavo::Hasher().combineAll(r.removed, r.missing, r.mismatched).finalize();
    }
};
