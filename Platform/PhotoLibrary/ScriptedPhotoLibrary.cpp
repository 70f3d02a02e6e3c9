/*
 * Keeps a test photo library in memory behind one mutex. Scripting setters and inspection getters
 * lock it briefly, and the PhotoLibrary calls log what they were asked and answer from the stored
 * assets. Authorization answers and changes run as tasks on the queue: a change block fills a
 * PhotoLibraryChange, then a scripted failure is consumed or apply checks and writes the whole
 * change, and only then is completion called. Each handler call is preceded by a handler-thread
 * entry.
 */
#include "Platform/PhotoLibrary/ScriptedPhotoLibrary.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tavo {

namespace {

// With no importKeys filter every asset passes; with one, an asset passes only if some resource
// has a non-empty key that is listed, so an empty list matches nothing.
bool carriesKey(const std::vector<PhotoAssetResource>& resources, const PhotoFetchOptions& options) {
    if (!options.importKeys) return true;
    return std::any_of(resources.begin(), resources.end(), [&](const PhotoAssetResource& resource) {
        return !resource.importKey.empty() && std::find(options.importKeys->begin(), options.importKeys->end(),
                                                        resource.importKey) != options.importKeys->end();
    });
}

// Hidden assets drop out unless asked for; with a date range, undated assets drop out and both
// ends count, so an asset dated exactly at latest is kept.
bool inRange(const PhotoAsset& asset, const PhotoFetchOptions& options) {
    if (asset.isHidden && !options.includeHiddenAssets) return false;
    if (!options.creationDateRange) return true;
    if (!asset.creationDate) return false;
    return *asset.creationDate >= options.creationDateRange->earliest &&
           *asset.creationDate <= options.creationDateRange->latest;
}

// The first resource decides: a video first gives a video asset, and any other first type, or no
// resources at all, gives an image.
PhotoAssetMediaType mediaTypeOf(const PhotoAssetCreationRequest& request) {
    const auto& resources = request.resources();
    if (!resources.empty() && resources.front().type == PhotoAssetResourceType::video) return PhotoAssetMediaType::video;
    return PhotoAssetMediaType::image;
}

}  // namespace

ScriptedPhotoLibrary::ScriptedPhotoLibrary() = default;
// The queue is shut down in the destructor body, which runs before any member is destroyed.
ScriptedPhotoLibrary::~ScriptedPhotoLibrary() { queue_.shutdown(); }

void ScriptedPhotoLibrary::setAuthorizationStatus(PhotoAuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    status_ = status;
}

void ScriptedPhotoLibrary::setAnswerWhenAsked(PhotoAuthorizationStatus status) {
    std::lock_guard lock(mutex_);
    answerWhenAsked_ = status;
}

void ScriptedPhotoLibrary::addAsset(PhotoAsset asset, std::vector<PhotoAssetResource> resources) {
    std::lock_guard lock(mutex_);
    assets_.push_back(StoredAsset{std::move(asset), std::move(resources), {}});
}

// Every stored asset with this identifier gets a copy of the list; an unknown identifier changes
// nothing.
void ScriptedPhotoLibrary::renameResources(const std::string& localIdentifier, std::vector<PhotoAssetResource> resources) {
    std::lock_guard lock(mutex_);
    for (StoredAsset& stored : assets_) {
        if (stored.asset.localIdentifier == localIdentifier) stored.resources = resources;
    }
}

// Assigning into the nested optional engages the outer level even when error is nullopt, which is
// how a failure without an error is told apart from no failure.
void ScriptedPhotoLibrary::failNextChange(std::optional<PhotoLibraryError> error) {
    std::lock_guard lock(mutex_);
    nextChangeFailure_ = std::move(error);
}

void ScriptedPhotoLibrary::setConfirmsDeletion(bool confirms) {
    std::lock_guard lock(mutex_);
    confirmsDeletion_ = confirms;
}

void ScriptedPhotoLibrary::setOffersPlaceholders(bool offers) {
    std::lock_guard lock(mutex_);
    offersPlaceholders_ = offers;
}

std::vector<ScriptedPhotoLibrary::StoredAsset> ScriptedPhotoLibrary::assets() const {
    std::lock_guard lock(mutex_);
    return assets_;
}

std::optional<ScriptedPhotoLibrary::StoredAsset> ScriptedPhotoLibrary::asset(const std::string& localIdentifier) const {
    std::lock_guard lock(mutex_);
    for (const StoredAsset& stored : assets_) {
        if (stored.asset.localIdentifier == localIdentifier) return stored;
    }
    return std::nullopt;
}

std::size_t ScriptedPhotoLibrary::authorizationRequests() const {
    std::lock_guard lock(mutex_);
    return authorizationRequests_;
}

std::vector<PhotoAccessLevel> ScriptedPhotoLibrary::levelsAsked() const {
    std::lock_guard lock(mutex_);
    return levelsAsked_;
}

std::vector<PhotoFetchOptions> ScriptedPhotoLibrary::fetches() const {
    std::lock_guard lock(mutex_);
    return fetches_;
}

std::vector<std::vector<std::string>> ScriptedPhotoLibrary::identifierFetches() const {
    std::lock_guard lock(mutex_);
    return identifierFetches_;
}

std::size_t ScriptedPhotoLibrary::changesPerformed() const {
    std::lock_guard lock(mutex_);
    return changesPerformed_;
}

std::vector<std::size_t> ScriptedPhotoLibrary::deletionConfirmations() const {
    std::lock_guard lock(mutex_);
    return deletionConfirmations_;
}

std::vector<std::thread::id> ScriptedPhotoLibrary::handlerThreads() const {
    std::lock_guard lock(mutex_);
    return handlerThreads_;
}

// Even a plain status query is logged in levelsAsked_, so queries and requests appear in one
// sequence.
PhotoAuthorizationStatus ScriptedPhotoLibrary::authorizationStatus(PhotoAccessLevel level) {
    std::lock_guard lock(mutex_);
    levelsAsked_.push_back(level);
    return status_;
}

// The count and level are logged at once on the caller's thread; the answer is chosen later, on
// the queue.
void ScriptedPhotoLibrary::requestAuthorization(PhotoAccessLevel level, AuthorizationHandler handler) {
    {
        std::lock_guard lock(mutex_);
        ++authorizationRequests_;
        levelsAsked_.push_back(level);
    }
    queue_.post([this, handler = std::move(handler)] {
        PhotoAuthorizationStatus answer;
        {
            std::lock_guard lock(mutex_);
            // Only an undetermined status takes the scripted answer; a settled status stays, and
            // the default answer leaves it undetermined, so a later request takes the answer
            // again.
            if (status_ == PhotoAuthorizationStatus::notDetermined) status_ = answerWhenAsked_;
            answer = status_;
        }
        noteHandlerThread();
        handler(answer);
    });
}

std::vector<PhotoAsset> ScriptedPhotoLibrary::fetchAssets(const PhotoFetchOptions& options) {
    std::lock_guard lock(mutex_);
    fetches_.push_back(options);
    std::vector<PhotoAsset> result;
    for (const StoredAsset& stored : assets_) {
        if (inRange(stored.asset, options) && carriesKey(stored.resources, options)) result.push_back(stored.asset);
    }
    return result;
}

// Results follow library order, not the order of the identifiers given; unknown identifiers are
// skipped and a repeated one yields its asset once.
std::vector<PhotoAsset> ScriptedPhotoLibrary::fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& localIdentifiers) {
    std::lock_guard lock(mutex_);
    identifierFetches_.push_back(localIdentifiers);
    std::vector<PhotoAsset> result;
    for (const StoredAsset& stored : assets_) {
        if (std::find(localIdentifiers.begin(), localIdentifiers.end(), stored.asset.localIdentifier) != localIdentifiers.end()) {
            result.push_back(stored.asset);
        }
    }
    return result;
}

std::vector<PhotoAssetResource> ScriptedPhotoLibrary::assetResources(const PhotoAsset& asset) {
    std::lock_guard lock(mutex_);
    for (const StoredAsset& stored : assets_) {
        if (stored.asset.localIdentifier == asset.localIdentifier) return stored.resources;
    }
    return {};
}

void ScriptedPhotoLibrary::performChanges(ChangeBlock changeBlock, CompletionHandler completion) {
    // The placeholder setting is read when the task runs, not when the change is posted.
    queue_.post([this, changeBlock = std::move(changeBlock), completion = std::move(completion)] {
        bool offersPlaceholders;
        {
            std::lock_guard lock(mutex_);
            offersPlaceholders = offersPlaceholders_;
        }
        // The generator locks the mutex itself, which works because the change block runs without
        // the lock held; numbers are never reused, even after a failed change.
        PhotoLibraryChange change([this] {
            std::lock_guard lock(mutex_);
            return "SCRIPTED-" + std::to_string(nextIdentifier_++);
        }, offersPlaceholders);
        noteHandlerThread();
        changeBlock(change);

        std::optional<PhotoLibraryError> error;
        bool failed = false;
        {
            std::lock_guard lock(mutex_);
            // Every change is counted, whether it then fails by script, fails in apply or
            // succeeds.
            ++changesPerformed_;
            // A scripted failure is consumed here and skips apply, so the library is untouched and
            // the next change runs normally.
            if (nextChangeFailure_) {
                error = *nextChangeFailure_;
                nextChangeFailure_.reset();
                failed = true;
            }
        }
        if (!failed) {
            error = apply(change);
            failed = error.has_value();
        }
        // A second entry, so each change logs two threads: one for the change block, one for the
        // completion.
        noteHandlerThread();
        completion(!failed, error);
    });
}

std::optional<PhotoLibraryError> ScriptedPhotoLibrary::apply(const PhotoLibraryChange& change) {
    // All checks come before any write, the deletion prompt first and then every resource file, so
    // a declined deletion or an unreadable file returns with nothing added or removed.
    std::unique_lock lock(mutex_);
    if (!change.deletedIdentifiers().empty()) {
        // Logs how many identifiers the change names, even those matching no stored asset.
        deletionConfirmations_.push_back(change.deletedIdentifiers().size());
        if (!confirmsDeletion_) {
            return PhotoLibraryError{std::string(PhotoLibraryError::photosErrorDomain), PhotoLibraryErrorCode::userCancelled,
                                     "The user declined the deletion."};
        }
    }
    for (const auto& request : change.creationRequests()) {
        for (const auto& added : request->resources()) {
            std::error_code ec;
            // A failed query counts as not a regular file; the message names only the file name.
            if (!std::filesystem::is_regular_file(added.fileURL, ec)) {
                return PhotoLibraryError{std::string(PhotoLibraryError::photosErrorDomain), PhotoLibraryErrorCode::invalidResource,
                                         "The file " + added.fileURL.filename().string() + " could not be read."};
            }
        }
    }
    for (const auto& request : change.creationRequests()) {
        StoredAsset stored;
        stored.asset.localIdentifier = request->localIdentifier();
        stored.asset.mediaType = mediaTypeOf(*request);
        // It reads no files: an asset is dated as if its file recorded nothing.
        stored.asset.creationDate = request->fallbackCreationDate();
        for (const auto& added : request->resources()) {
            const std::string name = added.options.originalFilename.empty() ? added.fileURL.filename().string()
                                                                             : added.options.originalFilename;
            stored.resources.push_back(PhotoAssetResource{added.type, name, added.options.importKey});
            stored.addedResources.push_back(added);
            std::error_code ignored;
            // The source file is removed only after its resource is recorded; a failed removal is
            // ignored and does not fail the change.
            if (added.options.shouldMoveFile) std::filesystem::remove(added.fileURL, ignored);
        }
        assets_.push_back(std::move(stored));
    }
    const auto& deleted = change.deletedIdentifiers();
    // Deletions run after creations and over all stored assets, so an identifier created and
    // deleted in one change leaves no asset; identifiers with no asset are ignored.
    std::erase_if(assets_, [&](const StoredAsset& stored) {
        return std::find(deleted.begin(), deleted.end(), stored.asset.localIdentifier) != deleted.end();
    });
    return std::nullopt;
}

void ScriptedPhotoLibrary::noteHandlerThread() {
    std::lock_guard lock(mutex_);
    handlerThreads_.push_back(std::this_thread::get_id());
}

}  // namespace tavo
