/*
 * Builds the key from the upper-cased name, byte count and capture second, joined by "|", with "-"
 * for an unknown part. For example, "img_1.jpg" of 2048 bytes with no capture date gives
 * "IMG_1.JPG|2048|-".
 */
#include "PhotosDestination/PhotosImportKey.hpp"

#include "TavoRuntime/UnicodeText.hpp"

namespace tavo {

std::string photosImportKey(const CameraAsset& asset) {
    return uppercased(asset.filename) + "|" + (asset.byteCount ? std::to_string(*asset.byteCount) : std::string("-")) +
           "|" + (asset.captureDate ? std::to_string(wholeSecondsSince1970(*asset.captureDate)) : std::string("-"));
}

}  // namespace tavo
