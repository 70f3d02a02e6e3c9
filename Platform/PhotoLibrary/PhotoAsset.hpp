#pragma once

#include "TavoRuntime/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

enum class PhotoAssetMediaType : std::int64_t { unknown = 0, image = 1, video = 2, audio = 3 };

// One asset of the photo library as a fetch returns it.
struct PhotoAsset {
    // Stable for the asset's life; the library never reuses one.
    std::string localIdentifier;
    std::optional<Date> creationDate;
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    PhotoAssetMediaType mediaType = PhotoAssetMediaType::unknown;
    bool isHidden = false;

    friend bool operator==(const PhotoAsset&, const PhotoAsset&) = default;
};

}  // namespace tavo
