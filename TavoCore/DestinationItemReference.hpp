#pragma once

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace tavo {

// A delivered item to remove again. Destinations remove an item only when it
// still bears the expected file name.
struct DestinationItemReference {
    std::string externalIdentifier;
    std::string expectedFilename;
    // The SHA-256 (hexadecimal) the item had when it was imported, when known:
    // an item whose content no longer has it is not the one imported.
    std::optional<std::string> contentHash = std::nullopt;

    friend bool operator==(const DestinationItemReference& a, const DestinationItemReference& b) {
        return textEqual(a.externalIdentifier, b.externalIdentifier) && textEqual(a.expectedFilename, b.expectedFilename) &&
               a.contentHash == b.contentHash;
    }
};

}  // namespace tavo

template <>
struct std::hash<tavo::DestinationItemReference> {
    std::size_t operator()(const tavo::DestinationItemReference& r) const noexcept {
        return tavo::Hasher().combineAll(r.externalIdentifier, r.expectedFilename, r.contentHash).finalize();
    }
};
