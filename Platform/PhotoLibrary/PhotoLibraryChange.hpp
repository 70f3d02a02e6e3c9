#pragma once

#include "Platform/PhotoLibrary/PhotoAsset.hpp"
#include "Platform/PhotoLibrary/PhotoAssetResource.hpp"

#include "TavoRuntime/Date.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// Stands for an asset a change is about to create; it carries the identifier
// the asset will have once the change succeeded.
struct PhotoObjectPlaceholder {
    std::string localIdentifier;
};

// A request, made inside a change block, for one new asset built from files.
class PhotoAssetCreationRequest {
public:
    struct AddedResource {
        PhotoAssetResourceType type;
        std::filesystem::path fileURL;
        PhotoAssetResourceCreationOptions options;
    };

    void addResource(PhotoAssetResourceType type, const std::filesystem::path& fileURL,
                     const PhotoAssetResourceCreationOptions& options);

    // Absent when the library cannot name the asset ahead of the change.
    std::optional<PhotoObjectPlaceholder> placeholderForCreatedAsset() const;

    // The asset's creation date when its primary file records none: the
    // moment the adder knows the picture was taken. A date inside the file wins.
    void setFallbackCreationDate(std::optional<Date> date) { fallbackCreationDate_ = date; }
    const std::optional<Date>& fallbackCreationDate() const { return fallbackCreationDate_; }

    // For the library that applies the change.
    const std::string& localIdentifier() const { return localIdentifier_; }
    const std::vector<AddedResource>& resources() const { return resources_; }

private:
    friend class PhotoLibraryChange;
    PhotoAssetCreationRequest(std::string localIdentifier, bool offersPlaceholder)
        : localIdentifier_(std::move(localIdentifier)), offersPlaceholder_(offersPlaceholder) {}

    std::string localIdentifier_;
    bool offersPlaceholder_;
    std::vector<AddedResource> resources_;
    std::optional<Date> fallbackCreationDate_;
};

// What one change block asks of the library. The library applies all of it
// as one change, or none of it.
class PhotoLibraryChange {
public:
    // `makeIdentifier` names each asset a creation request will make.
    explicit PhotoLibraryChange(std::function<std::string()> makeIdentifier, bool offersPlaceholders = true);

    PhotoLibraryChange(const PhotoLibraryChange&) = delete;
    PhotoLibraryChange& operator=(const PhotoLibraryChange&) = delete;

    PhotoAssetCreationRequest& creationRequestForAsset();
    // Asks for the deletion of these assets; the library has the user confirm it.
    void deleteAssets(const std::vector<PhotoAsset>& assets);

    const std::vector<std::unique_ptr<PhotoAssetCreationRequest>>& creationRequests() const { return creations_; }
    // In request order, each identifier once.
    const std::vector<std::string>& deletedIdentifiers() const { return deletions_; }
    bool isEmpty() const { return creations_.empty() && deletions_.empty(); }

private:
    std::function<std::string()> makeIdentifier_;
    bool offersPlaceholders_;
    std::vector<std::unique_ptr<PhotoAssetCreationRequest>> creations_;
    std::vector<std::string> deletions_;
};

}  // namespace tavo
