#pragma once

#include "TavoCore/TextEquality.hpp"

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// What reconcile keeps of one library asset.
struct LibraryItem {
    std::string localIdentifier;
    std::optional<Date> creationDate;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    bool isVideo = false;
    // Each resource's original name, upper-cased, in the library's order.
    std::vector<std::string> filenames;
    // The import keys its resources carry, in the library's order (resources
    // without one are left out).
    std::vector<std::string> importKeys = {};

    friend bool operator==(const LibraryItem& a, const LibraryItem& b) {
        return textListEqual(a.filenames, b.filenames) && textEqual(a.localIdentifier, b.localIdentifier) && a.creationDate == b.creationDate &&
               a.pixelWidth == b.pixelWidth && a.pixelHeight == b.pixelHeight && a.isVideo == b.isVideo &&
               a.importKeys == b.importKeys;
    }
};

}  // namespace tavo

template <>
struct std::hash<tavo::LibraryItem> {
    std::size_t operator()(const tavo::LibraryItem& item) const noexcept {
        return tavo::Hasher()
            .combineAll(item.localIdentifier, item.creationDate, item.pixelWidth, item.pixelHeight, item.isVideo, item.filenames,
                        item.importKeys)
            .finalize();
    }
};
