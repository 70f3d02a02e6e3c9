#pragma once

#include "TavoRuntime/Date.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tavo {

// Both ends inclusive.
struct PhotoCreationDateRange {
    Date earliest;
    Date latest;

    friend bool operator==(const PhotoCreationDateRange&, const PhotoCreationDateRange&) = default;
};

// What a fetch returns: the assets that meet every criterion given. No sort
// order: results come in the library's own order.
struct PhotoFetchOptions {
    bool includeHiddenAssets = false;
    // Only assets whose creation date lies in the range (assets without a
    // creation date never do). Absent: every asset.
    std::optional<PhotoCreationDateRange> creationDateRange;
    // Only assets with a resource whose import key is one of these (compared
    // exactly). Absent: every asset.
    std::optional<std::vector<std::string>> importKeys = {};

    friend bool operator==(const PhotoFetchOptions&, const PhotoFetchOptions&) = default;
};

}  // namespace tavo
