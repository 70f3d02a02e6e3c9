/*
 * Builds the store's two refusals with their messages, and hashes an error by its case and then by
 * the one payload that case carries, so errors that compare equal also hash alike.
 */
#include "TavoService/CameraStoreError.hpp"

#include "TavoRuntime/Hasher.hpp"

namespace tavo {

CameraStoreError CameraStoreError::unknownCamera(const UUID& id) {
    return CameraStoreError(id, "No camera with id " + id.uuidString());
}

CameraStoreError CameraStoreError::duplicateIdentity(std::string cameraKey) {
    std::string description = "A camera with identity " + cameraKey + " is already set up";
    return CameraStoreError(std::move(cameraKey), std::move(description));
}

}  // namespace tavo

std::size_t std::hash<tavo::CameraStoreError>::operator()(const tavo::CameraStoreError& v) const noexcept {
    tavo::Hasher hasher;
    hasher.combine(static_cast<std::uint8_t>(v.caseOf()));
    // The case picks the accessor, because std::get on the other alternative would throw
    // std::bad_variant_access.
    if (v.caseOf() == tavo::CameraStoreError::Case::unknownCamera) {
        hasher.combine(v.cameraID());
    } else {
        hasher.combine(v.cameraKey());
    }
    return hasher.finalize();
}
