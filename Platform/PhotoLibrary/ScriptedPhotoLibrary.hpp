#pragma once

#include "Platform/PhotoLibrary/PhotoLibrary.hpp"

#include "TavoRuntime/SerialExecutor.hpp"

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavo {

// A photo library held in memory for tests. Its answers are scripted; it
// records what it was asked, and, like the real thing, calls every handler on
// a thread of its own.
class ScriptedPhotoLibrary final : public PhotoLibrary {
public:
    struct StoredAsset {
        PhotoAsset asset;
        std::vector<PhotoAssetResource> resources;
        // For assets made by a change: the files and options the request gave.
        std::vector<PhotoAssetCreationRequest::AddedResource> addedResources;
    };

    ScriptedPhotoLibrary();
    ~ScriptedPhotoLibrary() override;

    // ---- script ----------------------------------------------------------

    void setAuthorizationStatus(PhotoAuthorizationStatus status);
    // What the user answers when asked while the status is not determined
    // (default: notDetermined, as if the prompt was dismissed).
    void setAnswerWhenAsked(PhotoAuthorizationStatus status);
    // An asset already in the library, after the ones there.
    void addAsset(PhotoAsset asset, std::vector<PhotoAssetResource> resources);
    void renameResources(const std::string& localIdentifier, std::vector<PhotoAssetResource> resources);
    // The next change fails with this error (or, with nullopt, without any).
    void failNextChange(std::optional<PhotoLibraryError> error);
    // The user's answer to deletion confirmations (default: confirm).
    void setConfirmsDeletion(bool confirms);
    // Whether creation requests name their asset ahead of the change (default: yes).
    void setOffersPlaceholders(bool offers);

    // ---- what happened ---------------------------------------------------

    std::vector<StoredAsset> assets() const;
    std::optional<StoredAsset> asset(const std::string& localIdentifier) const;
    std::size_t authorizationRequests() const;
    std::vector<PhotoAccessLevel> levelsAsked() const;
    std::vector<PhotoFetchOptions> fetches() const;
    std::vector<std::vector<std::string>> identifierFetches() const;
    std::size_t changesPerformed() const;
    // The counts the user was asked to confirm, in order.
    std::vector<std::size_t> deletionConfirmations() const;
    // The threads on which handlers were called.
    std::vector<std::thread::id> handlerThreads() const;

    // ---- PhotoLibrary ----------------------------------------------------

    PhotoAuthorizationStatus authorizationStatus(PhotoAccessLevel level) override;
    void requestAuthorization(PhotoAccessLevel level, AuthorizationHandler handler) override;
    std::vector<PhotoAsset> fetchAssets(const PhotoFetchOptions& options) override;
    std::vector<PhotoAsset> fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& localIdentifiers) override;
    std::vector<PhotoAssetResource> assetResources(const PhotoAsset& asset) override;
    void performChanges(ChangeBlock changeBlock, CompletionHandler completion) override;

private:
    // Applies a change under the lock; an error leaves the library as it was.
    std::optional<PhotoLibraryError> apply(const PhotoLibraryChange& change);
    void noteHandlerThread();

    mutable std::mutex mutex_;
    PhotoAuthorizationStatus status_ = PhotoAuthorizationStatus::notDetermined;
    PhotoAuthorizationStatus answerWhenAsked_ = PhotoAuthorizationStatus::notDetermined;
    std::vector<StoredAsset> assets_;
    std::optional<std::optional<PhotoLibraryError>> nextChangeFailure_;
    bool confirmsDeletion_ = true;
    bool offersPlaceholders_ = true;
    std::size_t nextIdentifier_ = 1;
    std::size_t authorizationRequests_ = 0;
    std::vector<PhotoAccessLevel> levelsAsked_;
    std::vector<PhotoFetchOptions> fetches_;
    std::vector<std::vector<std::string>> identifierFetches_;
    std::size_t changesPerformed_ = 0;
    std::vector<std::size_t> deletionConfirmations_;
    std::vector<std::thread::id> handlerThreads_;
    // Last member: joined first, so no queued work outlives the state above.
    SerialExecutor queue_{"scripted-photos"};
};

}  // namespace tavo
