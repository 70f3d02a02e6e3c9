/*
 * Records what one change block asks for: each creation request takes its identifier from the
 * supplied generator when it is made, and deletions are kept as identifiers in first-request order
 * without repeats.
 */
#include "Platform/PhotoLibrary/PhotoLibraryChange.hpp"

#include <algorithm>

namespace tavo {

void PhotoAssetCreationRequest::addResource(PhotoAssetResourceType type, const std::filesystem::path& fileURL,
                                            const PhotoAssetResourceCreationOptions& options) {
    resources_.push_back(AddedResource{type, fileURL, options});
}

std::optional<PhotoObjectPlaceholder> PhotoAssetCreationRequest::placeholderForCreatedAsset() const {
    // With placeholders turned off the request still carries an identifier, but none is handed
    // out.
    if (!offersPlaceholder_) return std::nullopt;
    return PhotoObjectPlaceholder{localIdentifier_};
}

PhotoLibraryChange::PhotoLibraryChange(std::function<std::string()> makeIdentifier, bool offersPlaceholders)
    : makeIdentifier_(std::move(makeIdentifier)), offersPlaceholders_(offersPlaceholders) {}

// Each request lives on the heap, so the returned reference stays valid while later requests grow
// the vector.
PhotoAssetCreationRequest& PhotoLibraryChange::creationRequestForAsset() {
    creations_.push_back(std::unique_ptr<PhotoAssetCreationRequest>(
        new PhotoAssetCreationRequest(makeIdentifier_(), offersPlaceholders_)));
    return *creations_.back();
}

void PhotoLibraryChange::deleteAssets(const std::vector<PhotoAsset>& assets) {
    for (const PhotoAsset& asset : assets) {
        // A linear search keeps only the first occurrence, so asking twice for the same asset
        // records it once.
        if (std::find(deletions_.begin(), deletions_.end(), asset.localIdentifier) == deletions_.end()) {
            deletions_.push_back(asset.localIdentifier);
        }
    }
}

}  // namespace tavo
