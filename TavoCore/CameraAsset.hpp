#pragma once

#include "TavoCore/AssetFingerprint.hpp"
#include "TavoCore/AssetGroup.hpp"
#include "TavoCore/MediaType.hpp"
#include "TavoCore/PixelSize.hpp"

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

// One photo or video file on a camera's card. Its identity in lists is its id.
struct CameraAsset {
    struct ID {
        std::string rawValue;

        const std::string& description() const { return rawValue; }
        friend bool operator==(const ID& a, const ID& b) { return textEqual(a.rawValue, b.rawValue); }
    };

    // Without a media type the file name decides it; a given one is kept
    // whatever the file name says.
    CameraAsset(ID id, std::optional<AssetGroup::ID> groupID, std::string filename, std::optional<std::int64_t> byteCount,
                std::optional<Date> captureDate, std::optional<PixelSize> pixelSize,
                std::optional<MediaType> mediaType = std::nullopt);

    ID id;
    std::optional<AssetGroup::ID> groupID;
    std::string filename;
    std::optional<std::int64_t> byteCount;
    std::optional<Date> captureDate;
    std::optional<PixelSize> pixelSize;
    MediaType mediaType;
    // The capture time as the camera's clock read it, field by field, exactly
    // as the card listed it (no zone). `captureDate` is that reading placed in
    // the zone of the listing; the reading itself is what names the file, since
    // a reading inside a daylight-saving gap or overlap does not survive the
    // round trip through an instant. Absent where no listing gave one.
    std::optional<DateComponents> cameraClock;

    // The file name, size and capture date, copied unchanged.
    AssetFingerprint fingerprint() const { return AssetFingerprint{filename, byteCount, captureDate}; }

    friend bool operator==(const CameraAsset& a, const CameraAsset& b);
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraAsset::ID> {
    std::size_t operator()(const tavo::CameraAsset::ID& id) const noexcept { return tavo::textHash(id.rawValue); }
};

template <>
struct std::hash<tavo::CameraAsset> {
    std::size_t operator()(const tavo::CameraAsset& value) const noexcept;
};
