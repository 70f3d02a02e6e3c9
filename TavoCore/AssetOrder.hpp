#pragma once

#include <cstdint>
#include <string_view>

namespace tavo {

// The order in which a camera source yields one group's assets; the source
// decides what newest means for its cameras.
enum class AssetOrder : std::uint8_t { newestFirst, oldestFirst };

constexpr std::string_view caseName(AssetOrder order) {
    return order == AssetOrder::newestFirst ? "newestFirst" : "oldestFirst";
}

}  // namespace tavo
