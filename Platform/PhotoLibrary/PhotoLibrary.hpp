#pragma once

#include "Platform/PhotoLibrary/PhotoAsset.hpp"
#include "Platform/PhotoLibrary/PhotoAssetResource.hpp"
#include "Platform/PhotoLibrary/PhotoAuthorization.hpp"
#include "Platform/PhotoLibrary/PhotoFetchOptions.hpp"
#include "Platform/PhotoLibrary/PhotoLibraryChange.hpp"
#include "Platform/PhotoLibrary/PhotoLibraryError.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// The user's photo library, reduced to the calls the Photos destination makes.
// Reads answer at once on the caller's thread. Requests that may involve the
// user (access, changes) answer through a handler that the library calls
// exactly once, on a thread of its own choosing — never inline on the caller's.
// Implementations are safe to call from any thread.
class PhotoLibrary {
public:
    using AuthorizationHandler = std::function<void(PhotoAuthorizationStatus)>;
    using ChangeBlock = std::function<void(PhotoLibraryChange&)>;
    // `error` is present whenever `success` is false.
    using CompletionHandler = std::function<void(bool success, std::optional<PhotoLibraryError> error)>;

    virtual ~PhotoLibrary() = default;

    // The current status, without asking the user.
    virtual PhotoAuthorizationStatus authorizationStatus(PhotoAccessLevel level) = 0;
    // Asks the user when the status is not decided yet, then calls `handler`
    // with the status; when it is decided, calls `handler` with it at once.
    virtual void requestAuthorization(PhotoAccessLevel level, AuthorizationHandler handler) = 0;

    // Every asset that the options select, in the library's order.
    virtual std::vector<PhotoAsset> fetchAssets(const PhotoFetchOptions& options) = 0;
    // The assets that still exist under these identifiers; absent ones are left out.
    virtual std::vector<PhotoAsset> fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& localIdentifiers) = 0;
    // The asset's resources, in the library's order (the primary one first).
    virtual std::vector<PhotoAssetResource> assetResources(const PhotoAsset& asset) = 0;

    // Runs `changeBlock` once, applies what it asked for as one change, then
    // calls `completion` once. A deletion makes the library ask the user to
    // confirm it first; a refusal fails the whole change with userCancelled.
    virtual void performChanges(ChangeBlock changeBlock, CompletionHandler completion) = 0;
};

}  // namespace tavo
