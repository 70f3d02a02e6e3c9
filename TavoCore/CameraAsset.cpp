/*
 * Defines CameraAsset's constructor, equality and hash. With no media type given, the constructor
 * derives one from the file name. Equality and hash both cover every field, including the camera
 * clock reading.
 */
#include "TavoCore/CameraAsset.hpp"

#include "TavoRuntime/Hasher.hpp"

namespace tavo {

CameraAsset::CameraAsset(ID id, std::optional<AssetGroup::ID> groupID, std::string filename,
                         std::optional<std::int64_t> byteCount, std::optional<Date> captureDate,
                         std::optional<PixelSize> pixelSize, std::optional<MediaType> mediaType)
    : id(std::move(id)),
      groupID(std::move(groupID)),
      filename(std::move(filename)),
      byteCount(byteCount),
      captureDate(captureDate),
      pixelSize(pixelSize),
      mediaType(mediaType ? std::move(*mediaType) : MediaType::fromFilename(this->filename)) {}

bool operator==(const CameraAsset& a, const CameraAsset& b) {
    return a.id == b.id && a.groupID == b.groupID && textEqual(a.filename, b.filename) && a.byteCount == b.byteCount &&
           a.captureDate == b.captureDate && a.pixelSize == b.pixelSize && a.mediaType == b.mediaType &&
           a.cameraClock == b.cameraClock;
}

}  // namespace tavo

std::size_t std::hash<tavo::CameraAsset>::operator()(const tavo::CameraAsset& v) const noexcept {
    tavo::Hasher hasher;
    hasher.combineAll(v.id, v.groupID, v.filename, v.byteCount, v.captureDate, v.pixelSize, v.mediaType,
                      v.cameraClock.has_value());
    if (const auto& clock = v.cameraClock) {
        hasher.combineAll(clock->year, clock->month, clock->day, clock->hour, clock->minute, clock->second,
                          clock->microsecond);
    }
    return hasher.finalize();
}
