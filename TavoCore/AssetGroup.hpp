#pragma once

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

// One group of assets on a camera's card; for the vendor's cameras, one
// capture-day folder. Its identity in lists is its id.
struct AssetGroup {
    // Distinct from CameraAsset::ID so one can never stand for the other.
    struct ID {
        std::string rawValue;

        const std::string& description() const { return rawValue; }
        friend bool operator==(const ID& a, const ID& b) { return textEqual(a.rawValue, b.rawValue); }
    };

    ID id;
    std::string name;
    std::optional<Date> date;
    std::optional<std::int64_t> estimatedAssetCount;

    friend bool operator==(const AssetGroup& a, const AssetGroup& b) {
        return a.id == b.id && textEqual(a.name, b.name) && a.date == b.date &&
               a.estimatedAssetCount == b.estimatedAssetCount;
    }
};

}  // namespace tavo

template <>
struct std::hash<tavo::AssetGroup::ID> {
    std::size_t operator()(const tavo::AssetGroup::ID& id) const noexcept { return tavo::textHash(id.rawValue); }
};

template <>
struct std::hash<tavo::AssetGroup> {
    std::size_t operator()(const tavo::AssetGroup& g) const noexcept {
        return tavo::Hasher().combineAll(g.id, g.name, g.date, g.estimatedAssetCount).finalize();
    }
};
