#pragma once

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <string>

namespace tavo {

// A delivered item to remove again. Destinations remove an item only when it
// still bears the expected file name.
struct DestinationItemReference {
    std::string externalIdentifier;
    std::string expectedFilename;

    friend bool operator==(const DestinationItemReference& a, const DestinationItemReference& b) {
        return textEqual(a.externalIdentifier, b.externalIdentifier) && textEqual(a.expectedFilename, b.expectedFilename);
    }
};

}  // namespace tavo

template <>
struct std::hash<tavo::DestinationItemReference> {
    std::size_t operator()(const tavo::DestinationItemReference& r) const noexcept {
        return tavo::Hasher().combineAll(r.externalIdentifier, r.expectedFilename).finalize();
    }
};
