/*
 * Keeps photos in a private folder: a catalogue database records assets and their stored files,
 * and each asset's files sit in a folder named by its identifier under Resources. Changes run on
 * queue_. New files are first placed under .incoming, synced and renamed into Resources, and only
 * then committed to the catalogue, so files of a change cut short before the commit are ones the
 * catalogue does not know. The constructor's tidyAfterInterruption removes those and finishes
 * interrupted deletions. Access decisions are also stored in the catalogue, and the fetch calls
 * and apply check them first.
 */
#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"

#include "Platform/PhotoLibrary/PhotoMetadata.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <system_error>

namespace tavo {

namespace fs = std::filesystem;

namespace {

// Allocated once and never deleted, so the logger stays usable even while other statics are being
// destroyed.
const AppLogger& photoLibraryLog() {
    static const auto* l = new AppLogger("photolibrary");
    return *l;
}

constexpr const char* kCatalogueName = "Photos.sqlite";
constexpr const char* kResourcesName = "Resources";
constexpr const char* kRecentlyDeletedName = "Recently Deleted";
constexpr const char* kIncomingName = ".incoming";

// Every error made here uses the Photos error domain with the caller's code and message.
PhotoLibraryError libraryError(std::int64_t code, std::string description) {
    return PhotoLibraryError{std::string(PhotoLibraryError::photosErrorDomain), code, std::move(description)};
}

// Limited access counts as granted, as full authorization does.
bool grants(PhotoAuthorizationStatus status) {
    return status == PhotoAuthorizationStatus::authorized || status == PhotoAuthorizationStatus::limited;
}

// The stored file's extension: the original name's, reduced to ASCII letters
// and digits, so that a name from outside never shapes a path.
std::string storedName(std::size_t ordinal, const std::string& originalFilename) {
    // Any character outside ASCII letters and digits, or an eleventh character, drops the whole
    // extension rather than part of it; an extension HEIC at ordinal 2 gives 2.heic, and no
    // extension gives just 2.
    std::string extension;
    for (char c : pathExtension(originalFilename)) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!safe || extension.size() == 10) {
            extension.clear();
            break;
        }
        extension += c;
    }
    return std::to_string(ordinal) + (extension.empty() ? "" : "." + lowercased(extension));
}

void syncFile(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw fs::filesystem_error("open", file, std::error_code(errno, std::generic_category()));
    const int result = ::fsync(fd);
    // errno is saved before close, which may overwrite it, so the error thrown is the one fsync
    // set.
    const int error = errno;
    ::close(fd);
    if (result != 0) throw fs::filesystem_error("fsync", file, std::error_code(error, std::generic_category()));
}

// Makes the entries of a folder (files added, renamed or removed) survive a crash.
void syncFolder(const fs::path& folder) {
    // O_DIRECTORY makes the open fail unless the path is a folder.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw fs::filesystem_error("open", folder, std::error_code(errno, std::generic_category()));
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    if (result != 0) throw fs::filesystem_error("fsync", folder, std::error_code(error, std::generic_category()));
}

// Puts `source` at `destination`. A file to be moved is hard-linked when the
// file system allows (the source goes once the change is committed); anything
// else is copied. Either way its data is on the disk when this returns, since
// the catalogue commit that follows makes it an asset (and the import ledger
// records it as imported).
void placeFile(const fs::path& source, const fs::path& destination, bool move) {
    // Only a move tries a hard link; when linking fails, or for a copy request, the data is
    // copied, and copy_file with no options throws if the destination already exists.
    if (!move || ::link(source.c_str(), destination.c_str()) != 0) {
        fs::copy_file(source, destination, fs::copy_options::none);
    }
    // Syncing here, before the folder is renamed and committed, lets the catalogue's record of the
    // file outlast a crash.
    syncFile(destination);
}

void createPrivateFolder(const fs::path& folder) { ApplicationFolders::createPrivateFolder(folder); }

}  // namespace

fs::path LocalPhotoLibrary::defaultFolder() { return ApplicationFolders::applicationSupport() / "Photos Library"; }

// The comma expression creates the folder while folder_ is initialized, before the catalogue is
// opened at a path inside it.
LocalPhotoLibrary::LocalPhotoLibrary(fs::path folder, std::shared_ptr<PhotoLibraryPrompt> prompt, Options options)
    : folder_((createPrivateFolder(folder), std::move(folder))),
      prompt_(std::move(prompt)),
      options_(std::move(options)),
      catalogue_(folder_ / kCatalogueName) {
    createPrivateFolder(folder_ / kResourcesName);
    createPrivateFolder(folder_ / kRecentlyDeletedName);
    // Runs before any change can be posted to the queue, so no change is under way while it
    // removes and moves folders.
    tidyAfterInterruption();
}

void LocalPhotoLibrary::tidyAfterInterruption() {
    // Files of a change that never committed were never visible: they go.
    std::error_code ignored;
    // Errors are ignored: a missing .incoming is normal, and it is recreated empty right after.
    fs::remove_all(folder_ / kIncomingName, ignored);
    createPrivateFolder(folder_ / kIncomingName);

    // The catalogue decides: an asset folder it does not know is the rest of
    // an uncommitted change, and one of a deleted asset was not moved aside.
    const std::map<std::string, bool> known = catalogue_.identifiers();
    for (const auto& entry : fs::directory_iterator(folder_ / kResourcesName)) {
        const std::string name = entry.path().filename().string();
        const auto found = known.find(name);
        if (found == known.end()) {
            fs::remove_all(entry.path(), ignored);
        } else if (found->second) {
            // Finishes a deletion whose move aside failed; a failing rename is ignored here and
            // tried again at the next start.
            fs::rename(entry.path(), folder_ / kRecentlyDeletedName / name, ignored);
        }
    }
}

// The queue is shut down in the destructor body, which runs before any member is destroyed.
LocalPhotoLibrary::~LocalPhotoLibrary() { queue_.shutdown(); }

void LocalPhotoLibrary::setAuthorizationStatus(PhotoAccessLevel level, PhotoAuthorizationStatus status) {
    catalogue_.setAccessStatus(level, status);
}

PhotoAuthorizationStatus LocalPhotoLibrary::authorizationStatus(PhotoAccessLevel level) {
    try {
        const auto readWrite = catalogue_.accessStatus(PhotoAccessLevel::readWrite);
        // A granted read-write decision also answers for add-only; otherwise each level has its
        // own stored decision, and none stored means notDetermined.
        if (level == PhotoAccessLevel::addOnly && readWrite && grants(*readWrite)) return *readWrite;
        return catalogue_.accessStatus(level).value_or(PhotoAuthorizationStatus::notDetermined);
    } catch (const PhotoCatalogueError& error) {
        TAVO_LOG_ERROR(photoLibraryLog(), "authorizationStatus(for:)", std::string("Cannot read the access decision: ") + error.what());
        // An unreadable decision is treated as denied, so no access is granted while the catalogue
        // fails.
        return PhotoAuthorizationStatus::denied;
    }
}

void LocalPhotoLibrary::requestAuthorization(PhotoAccessLevel level, AuthorizationHandler handler) {
    // Runs later on queue_, and the handler is called from there.
    queue_.post([this, level, handler = std::move(handler)] {
        PhotoAuthorizationStatus status = authorizationStatus(level);
        // Only an undecided level prompts, and only when a prompt exists; without one the handler
        // gets notDetermined.
        if (status == PhotoAuthorizationStatus::notDetermined && prompt_) {
            status = prompt_->askForAccess(level) ? PhotoAuthorizationStatus::authorized : PhotoAuthorizationStatus::denied;
            // Declined because the application is quitting: the user never
            // answered, so the question stays open for the next start.
            if (status == PhotoAuthorizationStatus::denied && prompt_->declining()) {
                handler(status);
                return;
            }
            try {
                catalogue_.setAccessStatus(level, status);
            } catch (const PhotoCatalogueError& error) {
                TAVO_LOG_ERROR(photoLibraryLog(), "requestAuthorization(for:handler:)",
                               std::string("Cannot keep the access decision: ") + error.what());
            }
        }
        handler(status);
    });
}

// Reading needs a read-write grant; add-only is not enough.
bool LocalPhotoLibrary::mayRead() { return grants(authorizationStatus(PhotoAccessLevel::readWrite)); }

std::vector<PhotoAsset> LocalPhotoLibrary::fetchAssets(const PhotoFetchOptions& options) {
    if (!mayRead()) return {};
    try {
        return catalogue_.assets(options);
    } catch (const PhotoCatalogueError& error) {
        TAVO_LOG_ERROR(photoLibraryLog(), "fetchAssets(with:)", std::string("Cannot read the catalogue: ") + error.what());
        return {};
    }
}

std::vector<PhotoAsset> LocalPhotoLibrary::fetchAssetsWithLocalIdentifiers(const std::vector<std::string>& localIdentifiers) {
    if (!mayRead()) return {};
    try {
        return catalogue_.assets(localIdentifiers);
    } catch (const PhotoCatalogueError& error) {
        TAVO_LOG_ERROR(photoLibraryLog(), "fetchAssets(withLocalIdentifiers:)", std::string("Cannot read the catalogue: ") + error.what());
        return {};
    }
}

std::vector<PhotoAssetResource> LocalPhotoLibrary::assetResources(const PhotoAsset& asset) {
    if (!mayRead()) return {};
    try {
        std::vector<PhotoAssetResource> result;
        for (const auto& stored : catalogue_.resources(asset.localIdentifier)) result.push_back(stored.resource);
        return result;
    } catch (const PhotoCatalogueError& error) {
        TAVO_LOG_ERROR(photoLibraryLog(), "assetResources(for:)", std::string("Cannot read the catalogue: ") + error.what());
        return {};
    }
}

std::vector<fs::path> LocalPhotoLibrary::resourceFiles(const std::string& localIdentifier) {
    // An identifier the catalogue does not know gives no paths.
    if (catalogue_.assets(std::vector<std::string>{localIdentifier}).empty()) return {};
    std::vector<fs::path> files;
    for (const auto& stored : catalogue_.resources(localIdentifier)) {
        // Paths use the stored names such as 0.jpg, not the original filenames.
        files.push_back(folder_ / kResourcesName / localIdentifier / stored.storedName);
    }
    return files;
}

void LocalPhotoLibrary::performChanges(ChangeBlock changeBlock, CompletionHandler completion) {
    queue_.post([this, changeBlock = std::move(changeBlock), completion = std::move(completion)] {
        // The change receives a function that produces random UUID strings.
        PhotoLibraryChange change([] { return UUID::random().uuidString(); });
        std::optional<PhotoLibraryError> error;
        try {
            changeBlock(change);
            error = apply(change);
        } catch (const std::exception& failure) {
            // An exception from the change block, or one apply lets through, becomes a
            // changeNotSupported error.
            error = libraryError(PhotoLibraryErrorCode::changeNotSupported, failure.what());
        }
        // The completion reports success exactly when no error was set.
        completion(!error.has_value(), error);
    });
}

std::optional<PhotoLibraryError> LocalPhotoLibrary::apply(const PhotoLibraryChange& change) {
    // An empty change succeeds without any access check.
    if (change.isEmpty()) return std::nullopt;
    const bool creates = !change.creationRequests().empty();
    const bool deletes = !change.deletedIdentifiers().empty();
    // Adding needs add-only access, which a read-write grant also gives; deleting needs
    // read-write; either lacking fails the whole change before anything is touched.
    if ((creates && !grants(authorizationStatus(PhotoAccessLevel::addOnly))) ||
        (deletes && !grants(authorizationStatus(PhotoAccessLevel::readWrite)))) {
        return libraryError(PhotoLibraryErrorCode::accessUserDenied, "Pictavo has no access to the photo library.");
    }

    std::vector<std::string> deleted;
    if (deletes) {
        // Only identifiers the catalogue knows are deleted; when none is known, no confirmation is
        // asked.
        for (const PhotoAsset& asset : catalogue_.assets(change.deletedIdentifiers())) deleted.push_back(asset.localIdentifier);
        // Without a prompt, a deletion of known assets is refused as if the user declined.
        if (!deleted.empty() && (!prompt_ || !prompt_->confirmDeletion(deleted.size()))) {
            return libraryError(PhotoLibraryErrorCode::userCancelled, "The user declined the deletion.");
        }
    }

    // Every resource of every request is checked before any file is placed, so a bad request fails
    // without leaving files behind.
    for (const auto& request : change.creationRequests()) {
        if (request->resources().empty()) {
            return libraryError(PhotoLibraryErrorCode::changeNotSupported, "A new asset needs at least one resource.");
        }
        for (const auto& added : request->resources()) {
            std::error_code ec;
            if (!fs::is_regular_file(added.fileURL, ec)) {
                return libraryError(PhotoLibraryErrorCode::invalidResource,
                                    "The file " + added.fileURL.filename().string() + " is missing or not a regular file.");
            }
        }
    }

    // Place every new asset's files; nothing is visible until the commit.
    std::vector<fs::path> placedFolders;
    std::vector<PhotoCatalogue::NewAsset> added;
    std::vector<fs::path> sourcesToRemove;
    // Removes each folder placed so far, whether still under .incoming or already renamed into
    // Resources.
    const auto undoPlacement = [&] {
        for (const fs::path& placed : placedFolders) {
            std::error_code ignored;
            fs::remove_all(placed, ignored);
        }
    };
    try {
        for (const auto& request : change.creationRequests()) {
            const std::string& identifier = request->localIdentifier();
            const fs::path incoming = folder_ / kIncomingName / identifier;
            // Recorded before the folder is created, so a failure while creating or filling it
            // still removes it.
            placedFolders.push_back(incoming);
            createPrivateFolder(incoming);
            PhotoCatalogue::NewAsset entry;
            entry.asset.localIdentifier = identifier;
            std::optional<std::size_t> primary;
            for (std::size_t i = 0; i < request->resources().size(); ++i) {
                const auto& resource = request->resources()[i];
                // The catalogue keeps the given original filename or, without one, the source
                // file's own name; only its extension reaches the stored name.
                const std::string name = resource.options.originalFilename.empty() ? resource.fileURL.filename().string()
                                                                                   : resource.options.originalFilename;
                const std::string stored = storedName(i, name);
                placeFile(resource.fileURL, incoming / stored, resource.options.shouldMoveFile);
                // A moved source is removed only after the commit, so a failed change leaves the
                // caller's file in place.
                if (resource.options.shouldMoveFile) sourcesToRemove.push_back(resource.fileURL);
                entry.resources.push_back({PhotoAssetResource{resource.type, name, resource.options.importKey}, stored});
                const bool primaryType =
                    resource.type == PhotoAssetResourceType::photo || resource.type == PhotoAssetResourceType::video;
                // The first photo or video resource is primary; with neither, the first resource
                // is.
                if (!primary && primaryType) primary = i;
            }
            const std::size_t primaryIndex = primary.value_or(0);
            const auto primaryType = request->resources()[primaryIndex].type;
            // Read from the file as given: a copy carries a new file time.
            const fs::path& primaryFile = request->resources()[primaryIndex].fileURL;
            const PhotoMetadata metadata = readPhotoMetadata(primaryFile, options_.calendar());
            entry.asset.creationDate = metadata.creationDate;
            // The date falls back from the file's metadata to the request's fallback date, then to
            // the file's modification time.
            if (!entry.asset.creationDate) entry.asset.creationDate = request->fallbackCreationDate();
            if (!entry.asset.creationDate) entry.asset.creationDate = fileModificationTime(primaryFile);
            entry.asset.pixelWidth = metadata.pixelWidth;
            entry.asset.pixelHeight = metadata.pixelHeight;
            // Any primary type other than video or audio makes the asset an image.
            entry.asset.mediaType = primaryType == PhotoAssetResourceType::video   ? PhotoAssetMediaType::video
                                    : primaryType == PhotoAssetResourceType::audio ? PhotoAssetMediaType::audio
                                                                                   : PhotoAssetMediaType::image;
            // The folder's entries are synced before the rename and Resources after it, so the
            // renamed folder and its files are on the disk before the commit refers to them.
            syncFolder(incoming);
            const fs::path final = folder_ / kResourcesName / identifier;
            fs::rename(incoming, final);
            syncFolder(folder_ / kResourcesName);
            // From here on, undoPlacement removes the folder at its new place.
            placedFolders.back() = final;
            added.push_back(std::move(entry));
        }
        // One commit records every new asset and every deletion together, with the clock's current
        // time in seconds since 1970.
        catalogue_.commit(added, deleted, secondsSince1970(options_.clock->now()));
    } catch (const std::exception& failure) {
        // Removes every folder this change placed, including those already renamed into Resources.
        undoPlacement();
        TAVO_LOG_ERROR(photoLibraryLog(), "performChanges(_:completionHandler:)",
                       std::string("A change was not applied: ") + failure.what());
        return libraryError(PhotoLibraryErrorCode::storageFailed,
                            std::string("The photo library could not store the change: ") + failure.what());
    }

    // Committed: what follows only tidies up and cannot undo the change.
    for (const fs::path& source : sourcesToRemove) {
        std::error_code ec;
        fs::remove(source, ec);
        // A source that cannot be removed is only logged; the asset is already committed.
        if (ec) {
            TAVO_LOG_WARNING(photoLibraryLog(), "performChanges(_:completionHandler:)",
                             "Added " + source.filename().string() + " but could not remove it: " + ec.message());
        }
    }
    for (const std::string& identifier : deleted) {
        std::error_code ec;
        fs::rename(folder_ / kResourcesName / identifier, folder_ / kRecentlyDeletedName / identifier, ec);
        // A failed move leaves the folder in Resources, where tidyAfterInterruption moves it aside
        // at the next start because the catalogue has it as deleted.
        if (ec) {
            TAVO_LOG_WARNING(photoLibraryLog(), "performChanges(_:completionHandler:)",
                             "Deleted " + identifier + " but could not move its files aside: " + ec.message());
        }
    }
    return std::nullopt;
}

}  // namespace tavo
