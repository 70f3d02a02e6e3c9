/*
 * Supplies default bodies for the optional camera source operations. The progress listing forwards
 * to the plain listing, and the rest throw unsupportedOperation.
 */
#include "TavoCore/CameraSource.hpp"

namespace tavo {

std::vector<AssetGroup> CameraSource::assetGroups(const ListingProgressObserver&, std::stop_token stop) {
    // The observer is dropped; the call dispatches virtually, so it reaches the subclass's plain
    // overload.
    return assetGroups(std::move(stop));
}

ThumbnailImage CameraSource::thumbnail(const CameraAsset&, std::stop_token) {
    // The error's what() then reads "This camera does not support thumbnails."
    throw CameraSourceError::unsupportedOperation("thumbnails");
}

void CameraSource::deleteAssets(const std::vector<CameraAsset>&, std::stop_token) {
    throw CameraSourceError::unsupportedOperation("delete");
}

void CameraSource::powerOff(std::stop_token) { throw CameraSourceError::unsupportedOperation("being turned off remotely"); }

CameraStatus CameraSource::status(std::stop_token) { throw CameraSourceError::unsupportedOperation("reporting its status"); }

}  // namespace tavo
