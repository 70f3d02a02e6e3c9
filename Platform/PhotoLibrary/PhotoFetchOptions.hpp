#pragma once

#include "TavoRuntime/Date.hpp"

#include <optional>

namespace tavo {

// Both ends inclusive.
struct PhotoCreationDateRange {
    Date earliest;
    Date latest;

    friend bool operator==(const PhotoCreationDateRange&, const PhotoCreationDateRange&) = default;
};

// What a fetch returns. No sort order: results come in the library's own order.
struct PhotoFetchOptions {
    bool includeHiddenAssets = false;
    // Only assets whose creation date lies in the range (assets without a
    // creation date never do). Absent: every asset.
    std::optional<PhotoCreationDateRange> creationDateRange;

    friend bool operator==(const PhotoFetchOptions&, const PhotoFetchOptions&) = default;
};

}  // namespace tavo
