#pragma once

#include "Platform/PhotoLibrary/PhotoCatalogue.hpp"
#include "Platform/PhotoLibrary/PhotoLibrary.hpp"
#include "Platform/PhotoLibrary/PhotoLibraryPrompt.hpp"

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/SerialExecutor.hpp"

#include <filesystem>
#include <functional>
#include <memory>

namespace tavo {

// The user's photo library on this machine: a folder that holds each asset's
// files and a SQLite catalogue of the assets, their resources and the access
// the user granted.
//
//   <folder>/Photos.sqlite          the catalogue (see PhotoCatalogue)
//   <folder>/Resources/<id>/<n>.ext the files of one asset; names come from the
//                                   position, never from the file's own name
//   <folder>/Recently Deleted/<id>/ the files of a deleted asset
//   <folder>/.incoming/             files of a change still being applied
//
// Access and deletions are put to the user through the injected prompt. A
// change runs on the library's own thread: its files are placed first, then
// one catalogue transaction makes it visible; a failure before the commit
// removes what was placed, so a change happens whole or not at all; what a
// crash interrupts is tidied when the library is next opened.
class LocalPhotoLibrary final : public PhotoLibrary {
public:
    struct Options {
        std::shared_ptr<Clock> clock = Clock::system();
        // The zone of capture dates written without an offset. Default: current.
        std::function<Calendar()> calendar = [] { return Calendar::current(); };
    };

    // "Photos Library" in the application's folder.
    static std::filesystem::path defaultFolder();

    // Opens or creates the library in `folder` (owner-only). Throws
    // PhotoCatalogueError or std::filesystem::filesystem_error.
    LocalPhotoLibrary(std::filesystem::path folder, std::shared_ptr<PhotoLibraryPrompt> prompt, Options options);
    LocalPhotoLibrary(std::filesystem::path folder, std::shared_ptr<PhotoLibraryPrompt> prompt)
        : LocalPhotoLibrary(std::move(folder), std::move(prompt), Options{}) {}
    ~LocalPhotoLibrary() override;

    const std::filesystem::path& folder() const { return folder_; }

    // The user's decision, changed from the application's settings (the
    // counterpart of a system privacy switch). Never asks anything.
    void setAuthorizationStatus(PhotoAccessLevel level, PhotoAuthorizationStatus status);

    // Where the files of a live asset are; empty when there is no such asset.
    std::vector<std::filesystem::path> resourceFiles(const std::string& localIdentifier);

    // ---- PhotoLibrary ----------------------------------------------------

    PhotoAuthorizationStatus authorizationStatus(PhotoAccessLevel level) override;
    void requestAuthorization(PhotoAccessLevel level, AuthorizationHandler handler) override;
    std::vector<PhotoAsset> fetchAssets(const PhotoFetchOptions& options) override;
    std::vector<PhotoAsset> fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& localIdentifiers) override;
    std::vector<PhotoAssetResource> assetResources(const PhotoAsset& asset) override;
    void performChanges(ChangeBlock changeBlock, CompletionHandler completion) override;

private:
    void tidyAfterInterruption();
    bool mayRead();
    std::optional<PhotoLibraryError> apply(const PhotoLibraryChange& change);

    std::filesystem::path folder_;
    std::shared_ptr<PhotoLibraryPrompt> prompt_;
    Options options_;
    PhotoCatalogue catalogue_;
    // Last member: joined first, so no queued change outlives the catalogue.
    SerialExecutor queue_{"photo-library"};
};

}  // namespace tavo
