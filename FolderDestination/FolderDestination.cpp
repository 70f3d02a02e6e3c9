/*
 * Saves camera files into a folder the user chose, and recognises or removes files already saved
 * there. Each run finds the folder again from the stored bookmark (resolveRoot) and checks that it
 * can be written; prepare() clears the per-run caches so that the next call resolves and lists the
 * folder afresh. reconcile lists the folder once into an index keyed by uppercased file name, then
 * matches each camera asset by import key, and failing that by name, size, date and folder.
 * deliver writes each file under a hidden partial name, keys and dates it, syncs it and renames it
 * into place, taking back every file of that delivery if any step fails. remove verifies each file
 * before trashing it; the public methods that use shared state hold mutex_, and the private
 * helpers expect it to be held already.
 */
#include "FolderDestination/FolderDestination.hpp"

#include "FolderDestination/FolderDestinationLog.hpp"
#include "FolderDestination/SystemFolderFileManager.hpp"

#include "TavoCore/ImportKey.hpp"
#include "TavoCore/PartialRemovalError.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"

#include <cerrno>
#include <algorithm>
#include <iterator>
#include <chrono>

namespace tavo {
namespace fs = std::filesystem;

namespace {

// Operation names passed to each log call, so that every log line names the operation it came
// from.
constexpr const char* kResolveRoot = "resolveRoot()";
constexpr const char* kAuthorizationState = "authorizationState()";
constexpr const char* kPrepare = "prepare()";
constexpr const char* kReconcile = "reconcile(_:)";
constexpr const char* kLoadIndex = "loadIndex(under:)";
constexpr const char* kDeliver = "deliver(fileURL:asset:options:)";
constexpr const char* kPlace = "place(_:named:in:root:move:captureDate:)";
constexpr const char* kRemove = "remove(_:)";

using Monotonic = std::chrono::steady_clock;

// Gives only the last path component, so a full path and its bare file name compare the same.
std::string nameOf(const fs::path& path) { return lastPathComponent(path.string()); }

// Puts the separator only between texts, never at either end: {"a", "b"} with ", " gives "a, b",
// and an empty list gives "".
std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string result;
    for (const auto& text : texts) {
        if (!result.empty()) result += separator;
        result += text;
    }
    return result;
}

}  // namespace

// One file saved by the delivery in progress, and how to take it back.
struct FolderDestination::PlacedFile {
    // The staged file handed to place: a renamed file goes back here on rollback, and a file
    // copied across file systems in move mode is unlinked from here after a successful delivery.
    fs::path source;
    // Where the file now sits in the user's folder; rollBack renames or removes this path.
    fs::path final;
    // The file's path relative to the root; empty when the final path is not below the root, and
    // then rollBack leaves the index alone.
    std::string relativePath;
    // Renamed out of staging (same file system): taking it back renames it back.
    bool renamedFromSource = false;
    // Copied across file systems in move mode: the staged file goes only once
    // the whole delivery is saved.
    bool unlinkSourceWhenDone = false;
};

// A null file manager or clock falls back to the system one, so tests can inject fakes while
// production passes nothing.
FolderDestination::FolderDestination(std::string displayName, Bytes bookmark, std::string path, FolderLayout layout,
                                     std::shared_ptr<FolderFileManager> fileManager, std::shared_ptr<Clock> clock)
    : displayName_(std::move(displayName)),
      instanceIdentifier_(path),
      bookmark_(std::move(bookmark)),
      chosenPath_(std::move(path)),
      layout_(layout),
      fileManager_(fileManager ? std::move(fileManager) : SystemFolderFileManager::shared()),
      clock_(clock ? std::move(clock) : Clock::system()) {}

ImportDestinationKind FolderDestination::kind() const { return ImportDestinationKind{std::string(kindName)}; }

std::string FolderDestination::removalNote() const { return "Removed files are moved to the Trash."; }

// Both accessors copy the value while holding the lock, so a caller never sees a half-updated root
// or index.
std::optional<fs::path> FolderDestination::root() const {
    std::lock_guard lock(mutex_);
    return root_;
}

std::optional<FolderDestination::Index> FolderDestination::index() const {
    std::lock_guard lock(mutex_);
    return index_;
}

// MARK: - Root and access

fs::path FolderDestination::resolveRoot() {
    // The caller must hold mutex_. The result is cached in root_ for the rest of the run.
    FolderFileManager& files = *fileManager_;
    // Reuses the root only when it was resolved since the last prepare() and still exists; in any
    // other case the bookmark is resolved again, which is how a moved or newly connected folder is
    // picked up.
    if (root_ && rootResolvedThisRun_ && files.fileExists(*root_)) return *root_;

    ResolvedBookmark resolved;
    try {
        // Any failure to resolve the bookmark becomes an unavailable error carrying text meant for
        // the user, with the chosen path as a hint.
        resolved = files.resolveBookmarkData(bookmark_);
    } catch (const FileManagerError& error) {
        TAVO_LOG_ERROR(folderLog(), kResolveRoot,
                       "Bookmark for " + displayName_ + " (chosen at " + chosenPath_ + ") did not resolve: " + error.what());
        throw ImportDestinationError::unavailable("The folder “" + displayName_ + "” could not be found. It was at " + chosenPath_ +
                                                  ". Choose it again in Settings.");
    }
    const fs::path resolvedRoot = resolved.path;
    if (resolved.isOnOtherDevice) {
        // Most often the empty mount point of a disk that is not connected:
        // writing there would fill the system disk instead.
        TAVO_LOG_ERROR(folderLog(), kResolveRoot,
                       "Bookmark for " + displayName_ + " leads to " + resolvedRoot.string() +
                           ", which is now on another disk than the folder that was chosen");
        throw ImportDestinationError::unavailable("The folder “" + displayName_ + "” is not on the disk it was chosen on (" +
                                                  resolvedRoot.string() +
                                                  "). Connect that disk, or choose the folder again in Settings.");
    }
    // A stale bookmark still leads to a usable folder, so it only warns and the import goes on.
    if (resolved.isStale) {
        TAVO_LOG_WARNING(folderLog(), kResolveRoot,
                         "Bookmark for " + displayName_ + " is stale; it resolved to " + resolvedRoot.string() +
                             " and keeps working, but choosing the folder again in Settings would refresh it");
    }
    // A moved folder is only logged: the resolved path is used from now on, while chosenPath_
    // keeps the path from Settings for messages.
    if (resolvedRoot.string() != chosenPath_) {
        TAVO_LOG_NOTICE(folderLog(), kResolveRoot,
                        "Folder " + displayName_ + " has moved: chosen at " + chosenPath_ + ", now at " + resolvedRoot.string());
    }
    // The security scope is opened only when the root changes, so resolving the same root again
    // does not open it a second time.
    if (!root_ || *root_ != resolvedRoot) {
        const bool opened = files.startAccessingSecurityScopedResource(resolvedRoot);
        TAVO_LOG_DEBUG(folderLog(), kResolveRoot,
                       "Security scope for " + resolvedRoot.string() + " " + (opened ? "opened" : "not needed"));
    }
    // root_ is set only once the path is known to be a folder; a missing path or a plain file
    // throws and leaves root_ as it was.
    if (files.itemKind(resolvedRoot) == ItemKind::folder) {
        root_ = resolvedRoot;
        rootResolvedThisRun_ = true;
        return resolvedRoot;
    }
    TAVO_LOG_ERROR(folderLog(), kResolveRoot, resolvedRoot.string() + " is missing or is not a folder");
    throw ImportDestinationError::unavailable("The folder “" + displayName_ + "” is missing (it was at " + resolvedRoot.string() +
                                              "). Choose it again in Settings.");
}

// Maps every outcome of resolveRoot onto an AuthorizationState instead of throwing. The caller
// must hold mutex_.
AuthorizationState FolderDestination::currentAuthorizationState() {
    fs::path root;
    try {
        root = resolveRoot();
    } catch (const ImportDestinationError& error) {
        // Unavailable errors carry text meant for the user, so that text is passed on in place of
        // the generic what() message.
        if (const auto* unavailable = error.getIf<ImportDestinationError::Unavailable>()) {
            return AuthorizationState::unavailable(unavailable->text);
        }
        return AuthorizationState::unavailable(error.what());
    } catch (const std::exception& error) {
        return AuthorizationState::unavailable(error.what());
    }
    // A folder that resolves but cannot be written counts as unavailable, because deliver could
    // not save into it.
    if (fileManager_->isWritableFile(root)) {
        TAVO_LOG_DEBUG(folderLog(), kAuthorizationState, "Folder " + displayName_ + " is available at " + root.string());
        return AuthorizationState::authorized();
    }
    TAVO_LOG_WARNING(folderLog(), kAuthorizationState, root.string() + " is not writable");
    return AuthorizationState::unavailable("The folder “" + displayName_ + "” is not writable (" + root.string() + ").");
}

// authorizationState and requestAuthorization both lock and then run the same check; neither asks
// the user for anything.
AuthorizationState FolderDestination::authorizationState() {
    std::lock_guard lock(mutex_);
    return currentAuthorizationState();
}

AuthorizationState FolderDestination::requestAuthorization() {
    std::lock_guard lock(mutex_);
    return currentAuthorizationState();
}

// Starts a run: it drops everything cached from the previous run and then checks access, throwing
// if the folder cannot be used.
void FolderDestination::prepare(std::stop_token) {
    std::lock_guard lock(mutex_);
    index_.reset();
    clashCopies_.clear();
    importKeys_.clear();
    partialsCleared_.clear();
    // Clearing this flag forces the next resolveRoot to read the bookmark again, even when root_
    // still exists.
    rootResolvedThisRun_ = false;
    const AuthorizationState state = currentAuthorizationState();
    // authorized, limited and notRequired all let the import proceed; notDetermined and denied
    // throw notAuthorized; unavailable throws with the reason the check gave.
    switch (state.caseOf()) {
        case AuthorizationState::Case::authorized:
        case AuthorizationState::Case::limited:
        case AuthorizationState::Case::notRequired:
            TAVO_LOG_INFO(folderLog(), kPrepare,
                          "Folder " + displayName_ + " ready at " + (root_ ? root_->string() : chosenPath_) + ", layout " +
                              std::string(rawValue(layout_)));
            return;
        case AuthorizationState::Case::notDetermined:
        case AuthorizationState::Case::denied:
            TAVO_LOG_ERROR(folderLog(), kPrepare, "Folder " + displayName_ + " is not accessible; the import cannot proceed");
            throw ImportDestinationError::notAuthorized("Pictavo cannot use the folder “" + displayName_ +
                                                        "”. Choose it again in Settings.");
        case AuthorizationState::Case::unavailable:
            TAVO_LOG_ERROR(folderLog(), kPrepare,
                           "Folder " + displayName_ + " is unavailable; the import cannot proceed: " + state.reason());
            throw ImportDestinationError::unavailable(state.reason());
    }
}

// MARK: - Index and reconcile

const FolderDestination::Index& FolderDestination::loadIndex(const fs::path& root) {
    // The index is built once per run and reused until prepare() resets it; deliver and remove
    // keep it current through addToIndex and dropFromIndex.
    if (index_) return *index_;
    const auto start = Monotonic::now();
    const auto items = fileManager_->enumerate(root);
    // A folder that cannot be listed at all stops reconcile with an unavailable error, rather than
    // leaving it with an empty index that would match nothing.
    if (!items) {
        TAVO_LOG_ERROR(folderLog(), kLoadIndex, "Could not list " + root.string());
        throw ImportDestinationError::unavailable("The folder “" + displayName_ + "” could not be listed (" + root.string() + ").");
    }
    // The clash and key caches describe the old listing, so they are emptied together with the new
    // index.
    index_.emplace();
    clashCopies_.clear();
    importKeys_.clear();
    std::size_t fileCount = 0;
    std::size_t otherCount = 0;
    for (const FolderItem& item : *items) {
        // Anything that is not a regular file is only counted for the log and never indexed.
        if (!item.isRegularFile) {
            ++otherCount;
            continue;
        }
        const auto relative = relativePath(item.path, root);
        // Files whose path cannot be made relative to the root, or that equal the root, are
        // skipped.
        if (!relative || relative->empty()) continue;  // not below the root: never indexed
        // A file whose size is unknown is indexed with size 0, so it can never match a camera
        // asset by size.
        addToIndex(nameOf(item.path), IndexedFile{*relative, item.fileSize.value_or(0), item.modificationDate});
        ++fileCount;
    }
    TAVO_LOG_INFO(folderLog(), kLoadIndex,
                  "Indexed " + std::to_string(fileCount) + " files in " + std::to_string(otherCount) + " subfolders of " +
                      displayName_ + " in " + elapsedSince(start));
    return *index_;
}

namespace {

// Within two seconds: file systems keep modification times as coarsely as that.
bool sameMoment(std::optional<Date> fileTime, Date captureDate) {
    // Example: a file time 1.5 s after the capture time is the same moment; a gap of exactly 2 s
    // or more is not, and a missing file time never matches.
    if (!fileTime) return false;
    const auto difference = *fileTime > captureDate ? *fileTime - captureDate : captureDate - *fileTime;
    return difference < std::chrono::seconds(2);
}

// Gives the folder part of a relative path: "A/B/IMG_1.JPG" gives "A/B", and "IMG_1.JPG" gives ""
// for a file directly in the root.
std::string folderOf(const std::string& relativePath) {
    const auto slash = relativePath.rfind('/');
    return slash == std::string::npos ? std::string() : relativePath.substr(0, slash);
}

}  // namespace

// Reads each file's import key at most once per index. The cache also keeps nullopt, so a file
// without a key is not asked again.
const std::optional<std::string>& FolderDestination::importKeyOf(const IndexedFile& file, const fs::path& root) {
    const auto known = importKeys_.find(file.relativePath);
    if (known != importKeys_.end()) return known->second;
    return importKeys_.emplace(file.relativePath, fileManager_->importKey(root / file.relativePath)).first->second;
}

std::optional<DestinationMatch> FolderDestination::match(const CameraAsset& asset, const CameraIdentity& camera,
                                                         const Index& index, const fs::path& root) {
    // Uppercased in the same way as the index keys, so names that differ only in letter case meet.
    const std::string name = uppercased(folderFileName(asset.filename));
    // A static empty vector lets the lambda return a reference even when no file has the name.
    static const std::vector<IndexedFile> kNone;
    const auto filesNamed = [&](const Index& in) -> const std::vector<IndexedFile>& {
        const auto found = in.find(name);
        return found == in.end() ? kNone : found->second;
    };
    const std::vector<IndexedFile>& namedFiles = filesNamed(index);
    const std::vector<IndexedFile>& clashFiles = filesNamed(clashCopies_);
    // No file by this name and no clash copy of it: nothing to compare, so the asset is new to the
    // folder.
    if (namedFiles.empty() && clashFiles.empty()) return std::nullopt;

    // A file that carries a key says which camera file it is: this asset's
    // when the key is its own, else another's, whatever its name, size or
    // date. Only files without one are left to name, size and date.
    const std::string wanted = importKey(asset, camera);
    // Only files without a key are kept here; a file carrying another asset's key is dropped for
    // good, even if its name, size and date agree.
    std::vector<const IndexedFile*> named;
    std::vector<const IndexedFile*> clashes;
    // Files named exactly like the asset are checked before the clash copies, so an exact key
    // match among them wins first.
    for (const auto* files : {&namedFiles, &clashFiles}) {
        for (const IndexedFile& file : *files) {
            const std::optional<std::string>& key = importKeyOf(file, root);
            if (key && *key == wanted) {
                return DestinationMatch{DestinationMatch::Confidence::exact, file.relativePath,
                                        file.relativePath + " carries this file's import key"};
            }
            if (!key) (files == &namedFiles ? named : clashes).push_back(&file);
        }
    }
    const bool hasNamed = !named.empty();
    if (!hasNamed && clashes.empty()) return std::nullopt;

    // Without a size from the camera only the name can be compared: the first same-named keyless
    // file is probable, and clash copies alone give no match.
    if (!asset.byteCount) {
        if (!hasNamed) return std::nullopt;
        const IndexedFile& file = *named.front();
        return DestinationMatch{DestinationMatch::Confidence::probable, file.relativePath,
                                file.relativePath + " has the same name; the camera gave no size to compare"};
    }
    // sameSize holds the exactly named candidates first and the clash copies after them;
    // sameSizeNamed marks where the named ones end.
    std::vector<const IndexedFile*> sameSize;
    const auto keepSameSize = [&](const std::vector<const IndexedFile*>& files) {
        std::copy_if(files.begin(), files.end(), std::back_inserter(sameSize),
                     [&](const IndexedFile* file) { return file->byteCount == *asset.byteCount; });
    };
    keepSameSize(named);
    const std::size_t sameSizeNamed = sameSize.size();
    keepSameSize(clashes);

    // Proven this shot: dated to its capture time; or in the very folder
    // delivery would have put it, unless dated to another moment of that day,
    // which makes it another shot (a second camera of the same model, a
    // counter reset) that delivery dated. A copy made by hand carries the
    // date of the copy, and one without a capture date has its own folder.
    const Calendar calendar = Calendar::current();
    // Empty when the layout or the asset gives no day folder, so files directly in the root are
    // then counted as being in the asset's own folder.
    const std::string ownFolder = dayFolderName(asset, calendar, layout_).value_or(std::string());
    // True when the file's date falls into the same capture-day folder as the asset, yet was not
    // the same moment: the same day but another shot. Without either date it is false, so the
    // folder alone decides.
    const auto datedToAnotherShotOfTheDay = [&](const IndexedFile& file) {
        if (!asset.captureDate || !file.modificationDate) return false;
        CameraAsset dated = asset;
        dated.captureDate = file.modificationDate;
        return dayFolderName(dated, calendar, FolderLayout::byCaptureDay) ==
               dayFolderName(asset, calendar, FolderLayout::byCaptureDay);
    };
    // Example: same name and size, file dated 1 s after capture gives exact with the capture time;
    // same day folder but dated three hours later is unproven; same day folder and no capture date
    // is exact by name and size.
    for (const IndexedFile* file : sameSize) {
        const bool proven = (asset.captureDate && sameMoment(file->modificationDate, *asset.captureDate)) ||
                            (textEqual(folderOf(file->relativePath), ownFolder) && !datedToAnotherShotOfTheDay(*file));
        if (!proven) continue;
        const bool sameTime = asset.captureDate && sameMoment(file->modificationDate, *asset.captureDate);
        return DestinationMatch{DestinationMatch::Confidence::exact, file->relativePath,
                                file->relativePath + (sameTime ? " has the same name, size and capture time"
                                                               : " has the same name and size")};
    }
    // Unproven, it may still be this shot (copied by hand, dates lost): it is
    // imported again and flagged. A clash-named copy alone never suggests so.
    if (sameSizeNamed > 0) {
        // Safe to take the front: named candidates were collected first, and sameSizeNamed > 0
        // means at least one of them has the size.
        const IndexedFile& file = *sameSize.front();
        return DestinationMatch{DestinationMatch::Confidence::probable, file.relativePath,
                                file.relativePath + (asset.captureDate ? " has the same name and size but was taken at another time"
                                                                       : " has the same name and size in another folder")};
    }
    // Only keyless files of the same name but another size are left; the first one is reported as
    // probable, with both sizes in the detail.
    if (!hasNamed) return std::nullopt;
    const IndexedFile& file = *named.front();
    return DestinationMatch{DestinationMatch::Confidence::probable, file.relativePath,
                            file.relativePath + " has the same name but " + std::to_string(file.byteCount) + " bytes, not " +
                                std::to_string(*asset.byteCount)};
}

// Matches every asset against the folder under the lock; resolveRoot and loadIndex run at most
// once each per run.
DestinationMatches FolderDestination::reconcile(const std::vector<CameraAsset>& assets, const CameraIdentity& camera,
                                                std::stop_token) {
    std::lock_guard lock(mutex_);
    const fs::path root = resolveRoot();
    const auto start = Monotonic::now();
    const Index& index = loadIndex(root);

    DestinationMatches result;
    for (const CameraAsset& asset : assets) {
        // Results are keyed by the asset's id; if two assets share an id, the later one's match
        // replaces the earlier.
        if (auto found = match(asset, camera, index, root)) result.insert_or_assign(asset.id.rawValue, std::move(*found));
    }

    // Every match that is not exact is probable, so that count is the total minus the exact ones.
    std::size_t exact = 0;
    for (const auto& [id, match] : result) {
        if (match.confidence == DestinationMatch::Confidence::exact) ++exact;
    }
    TAVO_LOG_INFO(folderLog(), kReconcile,
                  "Reconciled " + std::to_string(assets.size()) + " assets against " + displayName_ + " in " +
                      elapsedSince(start) + ": " + std::to_string(exact) + " exact, " + std::to_string(result.size() - exact) +
                      " probable");
    // Walks the assets again rather than the map, so the per-asset debug lines follow the order
    // the camera gave.
    for (const CameraAsset& asset : assets) {
        const auto entry = result.find(asset.id.rawValue);
        if (entry == result.end()) continue;
        const bool isExact = entry->second.confidence == DestinationMatch::Confidence::exact;
        TAVO_LOG_DEBUG(folderLog(), kReconcile,
                       asset.filename + ": " + (isExact ? "exact" : "probable") + " match: " + entry->second.detail);
    }
    return result;
}

// MARK: - Deliver

bool FolderDestination::isInsideRoot(const fs::path& path, const fs::path& root) {
    // Symlinks are resolved on both sides, so a link inside the root that leads elsewhere counts
    // as outside. If either path cannot be resolved, it counts as outside.
    const auto realPath = fileManager_->resolvingSymlinks(path);
    const auto realRoot = fileManager_->resolvingSymlinks(root);
    if (!realPath || !realRoot) return false;
    const std::string real = realPath->string();
    std::string prefix = realRoot->string();
    if (real == prefix) return true;
    // The trailing slash stops a sibling with a longer name from passing: with root "/x/Photos",
    // "/x/Photos2/a" is outside, "/x/Photos/a" is inside and "/x/Photos" itself is inside.
    if (prefix.back() != '/') prefix += '/';
    return real.size() > prefix.size() && real.compare(0, prefix.size(), prefix) == 0;
}

// Does nothing before loadIndex has run, so delivering without a reconcile keeps no partial index.
void FolderDestination::addToIndex(const std::string& name, IndexedFile file) {
    if (!index_) return;
    // A name that clashBaseName maps to a base name is also listed under that base, so match can
    // find the copy when it looks up the camera's name.
    if (const auto base = clashBaseName(name)) clashCopies_[uppercased(*base)].push_back(file);
    (*index_)[uppercased(name)].push_back(std::move(file));
}

// Reverses addToIndex for one relative path, comparing the path with textEqual, and forgets its
// cached key, so a new file saved later at the same path has its key read afresh.
void FolderDestination::dropFromIndex(const std::string& name, std::string_view relative) {
    if (!index_) return;
    const auto sameFile = [&](const IndexedFile& file) { return textEqual(file.relativePath, relative); };
    if (const auto base = clashBaseName(name)) std::erase_if(clashCopies_[uppercased(*base)], sameFile);
    std::erase_if((*index_)[uppercased(name)], sameFile);
    importKeys_.erase(std::string(relative));
}

// Saves one file: a free final name is picked, the data goes to a hidden partial file first, and
// only a rename without replacement gives it its final name. Each file saved is appended to
// placed, so the caller can take the whole delivery back.
fs::path FolderDestination::place(const fs::path& source, const std::string& name, const fs::path& target, const fs::path& root,
                                  bool move, std::optional<Date> captureDate, const std::optional<std::string>& key,
                                  std::vector<PlacedFile>& placed) {
    FolderFileManager& files = *fileManager_;
    // availableURL picks a name that is free in the target, so an existing file is never
    // overwritten; the warning below shows when that name differs from the one asked for.
    const fs::path final = availableURL(name, target, files);
    const std::string finalName = nameOf(final);
    if (finalName != name) {
        TAVO_LOG_WARNING(folderLog(), kPlace,
                         name + " already exists in " + nameOf(target) + "; saving this one as " + finalName);
    }
    // The partial file sits in the target folder itself, so the final rename stays within one
    // folder.
    const fs::path partial = target / partialName(finalName);
    try {
        // Errors are ignored here, because normally there is no leftover to remove.
        files.removeItem(partial);  // the leftover of an interrupted attempt
    } catch (const FileManagerError&) {
    }

    const auto failed = [&](const FileManagerError& error) {
        TAVO_LOG_ERROR(folderLog(), kPlace, "Could not save " + name + " into " + target.string() + ": " + error.what());
        return ImportDestinationError::deliveryFailed(name, error.what());
    };

    bool renamedFromSource = false;
    try {
        if (move) {
            try {
                // Move mode first tries a rename, which is instant on the same file system and
                // never replaces an existing partial.
                files.renameNoReplace(source, partial);
                renamedFromSource = true;
            } catch (const FileManagerError& error) {
                // Only EXDEV (source on another file system) falls back to copying; any other
                // error goes on to the cleanup below.
                if (error.code() != EXDEV) throw;
                // Another file system: copy (synced), and unlink the staged
                // file only once the whole delivery is saved.
                files.copyItem(source, partial);
            }
        } else {
            // Copy mode always copies and leaves the staged source in place.
            files.copyItem(source, partial);
        }
    } catch (const FileManagerError& error) {
        // A failed copy may leave a partial file behind; it is removed before the error is
        // reported.
        try {
            files.removeItem(partial);
        } catch (const FileManagerError&) {
        }
        throw failed(error);
    }

    // Staged files are private to the application; in the user's folder the
    // photo is an ordinary file of the user's.
    try {
        // Failing to set the mode does not stop the save; it is only logged.
        files.applyNewFileMode(partial);
    } catch (const FileManagerError& error) {
        TAVO_LOG_WARNING(folderLog(), kPlace, "Could not set the mode of " + finalName + ": " + error.what());
    }

    // Kept while still hidden, so that the final file never lacks its key.
    const bool keyKept = key && keepImportKey(partial, *key, finalName);

    // Dated while still hidden, so that a crash after the final rename never
    // leaves the file with the time of the import instead of the shot's.
    bool dated = false;
    // dated records whether setDates succeeded, so the index later holds a date only when the file
    // really carries it.
    if (captureDate) {
        try {
            files.setDates(partial, *captureDate);
            dated = true;
        } catch (const FileManagerError& error) {
            TAVO_LOG_WARNING(folderLog(), kPlace, "Could not date " + finalName + " to its capture time: " + error.what());
        }
    }

    // Only this rename gives the file its final name, and it never replaces a
    // file that appeared there meanwhile. The data is on the disk before it,
    // so the final name (and the ledger record that follows the delivery)
    // never stands for an empty or short file after a power cut.
    try {
        files.synchronizeFile(partial);
        files.renameNoReplace(partial, final);
    } catch (const FileManagerError& error) {
        // A file taken from staging by rename goes back there; only a copy is deleted, because the
        // staged source still exists.
        if (renamedFromSource) {
            try {
                files.renameNoReplace(partial, source);
            } catch (const FileManagerError& restoreError) {
                TAVO_LOG_ERROR(folderLog(), kPlace,
                               "Could not put " + name + " back into staging (" + restoreError.what() + "); it is kept at " +
                                   partial.string());
            }
        } else {
            try {
                files.removeItem(partial);
            } catch (const FileManagerError&) {
            }
        }
        throw failed(error);
    }

    const std::optional<std::string> relative = relativePath(final, root);
    // The file is recorded before the root check below, so that even a file saved outside the root
    // is taken back by rollBack.
    placed.push_back(PlacedFile{source, final, relative.value_or(std::string()), renamedFromSource, move && !renamedFromSource});
    if (!relative || relative->empty()) {
        TAVO_LOG_ERROR(folderLog(), kPlace, "Saved " + name + " at " + final.string() + ", which is not inside " + displayName_);
        throw ImportDestinationError::deliveryFailed(name, "The saved file is not inside the folder “" + displayName_ + "”.");
    }

    // The size is read from the saved file; if it cannot be read, 0 is indexed, which matches no
    // asset by size.
    const std::int64_t size = files.fileSize(final).value_or(0);
    addToIndex(finalName, IndexedFile{*relative, size, dated ? captureDate : std::nullopt});
    // Records the key now known for this path, or nullopt when it was not kept, so match need not
    // read it back; this is skipped while no index is loaded.
    if (index_) importKeys_.insert_or_assign(*relative, keyKept ? key : std::nullopt);
    TAVO_LOG_DEBUG(folderLog(), kPlace, "Wrote " + finalName + " (" + std::to_string(size) + " bytes)");
    return final;
}

// Returns whether the key is stored on the partial file. setImportKey returning false is reported
// once per destination object, since prepare() does not reset that flag; errors are only logged.
bool FolderDestination::keepImportKey(const fs::path& partial, const std::string& key, const std::string& finalName) {
    // Without its key the file is still saved; it is then recognised the way
    // a file put there by other means is.
    try {
        if (fileManager_->setImportKey(partial, key)) return true;
        if (!reportedKeylessFileSystem_) {
            reportedKeylessFileSystem_ = true;
            TAVO_LOG_NOTICE(folderLog(), kPlace,
                            "The file system of " + displayName_ +
                                " keeps no extended attributes; files are saved without their import key and recognised "
                                "by name, size and capture time");
        }
    } catch (const FileManagerError& error) {
        TAVO_LOG_WARNING(folderLog(), kPlace, "Could not keep the import key of " + finalName + ": " + error.what());
    }
    return false;
}

void FolderDestination::removeLeftoverPartials(const fs::path& target) {
    // Runs once per target folder per run: insert reports a folder that was already cleared, and
    // prepare() empties that set.
    if (!partialsCleared_.insert(target.string()).second) return;
    for (const fs::path& leftover : fileManager_->partialFiles(target)) {
        try {
            fileManager_->removeItem(leftover);
            TAVO_LOG_NOTICE(folderLog(), kDeliver, "Removed " + nameOf(leftover) + ", left behind by an interrupted import");
        } catch (const FileManagerError& error) {
            TAVO_LOG_WARNING(folderLog(), kDeliver,
                             "Could not remove " + nameOf(leftover) + ", left behind by an interrupted import: " + error.what());
        }
    }
}

// Takes back every file of a failed delivery, newest first, and empties placed. Files moved by
// rename go back to staging, copies are deleted.
void FolderDestination::rollBack(std::vector<PlacedFile>& placed, std::string_view filename) {
    FolderFileManager& files = *fileManager_;
    for (auto file = placed.rbegin(); file != placed.rend(); ++file) {
        try {
            if (file->renamedFromSource) {
                files.renameNoReplace(file->final, file->source);
            } else {
                files.removeItem(file->final);
            }
        } catch (const FileManagerError& error) {
            TAVO_LOG_ERROR(folderLog(), kDeliver,
                           "Could not take back " + file->final.string() + " after the delivery of " + std::string(filename) +
                               " failed: " + error.what());
            // A file that cannot be taken back is logged and keeps its index entry, since it is
            // still in the folder.
            continue;
        }
        if (!file->relativePath.empty()) dropFromIndex(nameOf(file->final), file->relativePath);
        TAVO_LOG_WARNING(folderLog(), kDeliver,
                         "Took back " + nameOf(file->final) + " after the delivery of " + std::string(filename) + " failed");
    }
    placed.clear();
}

// Saves the primary file and its companions into the day folder as one unit: either all are saved,
// or the ones already saved are taken back and the error is rethrown.
DeliveryReceipt FolderDestination::deliver(const fs::path& fileURL, const CameraAsset& asset, const DeliveryOptions& options,
                                           std::stop_token) {
    std::lock_guard lock(mutex_);
    const fs::path root = resolveRoot();
    const auto start = Monotonic::now();

    // Names from the camera and from staging are single path components; one
    // that is not could write outside the target folder.
    const std::string primaryName = folderFileName(asset.filename);
    // companionNames keeps the order of companionFileURLs, so index i names URL i in the loop
    // below.
    std::vector<std::string> companionNames;
    for (const fs::path& companion : options.companionFileURLs) {
        companionNames.push_back(folderFileName(companion.filename().string()));
    }
    std::vector<std::string> allNames{primaryName};
    allNames.insert(allNames.end(), companionNames.begin(), companionNames.end());
    // Every name is checked before anything is written, so a bad companion name never leaves the
    // primary half-saved.
    for (const std::string& name : allNames) {
        if (!isValidFileName(name)) {
            TAVO_LOG_ERROR(folderLog(), kDeliver, "Refusing to save a file named \"" + name + "\" into " + displayName_);
            throw ImportDestinationError::deliveryFailed(name, "The name cannot be used for a file in a folder.");
        }
    }

    // Without a day folder, files go straight into the root.
    const std::optional<std::string> sub = dayFolderName(asset, Calendar::current(), layout_);
    const fs::path target = sub ? root / *sub : root;
    try {
        // The target is checked after it is created, because only an existing path can have its
        // symlinks resolved.
        fileManager_->createDirectory(target);
    } catch (const FileManagerError& error) {
        TAVO_LOG_ERROR(folderLog(), kDeliver,
                       "Could not create " + target.string() + " for " + asset.filename + ": " + error.what());
        throw ImportDestinationError::deliveryFailed(asset.filename,
                                                     "Could not create " + nameOf(target) + ": " + error.what());
    }
    if (!isInsideRoot(target, root)) {
        TAVO_LOG_ERROR(folderLog(), kDeliver, target.string() + " leads outside " + root.string() + "; not saving " + asset.filename);
        throw ImportDestinationError::deliveryFailed(asset.filename,
                                                     "The folder " + nameOf(target) + " leads outside “" + displayName_ + "”.");
    }

    // Inside the root now; what an interrupted run left here goes first.
    removeLeftoverPartials(target);

    // Empty when the target is the root itself, and the log then names the folder by its display
    // name.
    const std::string into = relativePath(target, root).value_or(std::string());
    TAVO_LOG_INFO(folderLog(), kDeliver,
                  "Saving " + asset.filename + (companionNames.empty() ? "" : " with " + joined(companionNames, ", ")) +
                      " into " + (into.empty() ? displayName_ : into) + ", " + (options.moveFile ? "moving" : "copying") +
                      " from staging");

    // Each file keeps the key of its own camera file; one whose camera or
    // camera file is not known gets none.
    const auto keyOf = [&](const CameraAsset* file) -> std::optional<std::string> {
        // A file gets a key only when the camera is known and the file has its own camera asset.
        if (!file || !options.camera) return std::nullopt;
        return importKey(*file, *options.camera);
    };
    std::vector<PlacedFile> placed;
    std::vector<std::string> companionIdentifiers;
    try {
        // The primary is placed first, so placed.front() below is always the primary's record.
        place(fileURL, primaryName, target, root, options.moveFile, asset.captureDate, keyOf(&asset), placed);
        for (std::size_t i = 0; i < options.companionFileURLs.size(); ++i) {
            // Companion assets pair with companion URLs by position; a URL without a matching
            // asset is saved without a key.
            const CameraAsset* companion = i < options.companionAssets.size() ? &options.companionAssets[i] : nullptr;
            place(options.companionFileURLs[i], companionNames[i], target, root, options.moveFile, asset.captureDate,
                  keyOf(companion), placed);
            // place has just appended this companion's record, so back() is the file just saved.
            companionIdentifiers.push_back(placed.back().relativePath);
        }
    } catch (...) {
        // Any exception, not only file errors, takes back every file of this delivery before it is
        // rethrown.
        rollBack(placed, asset.filename);
        throw;
    }

    // Staged sources of cross-file-system moves are removed only now that every file is saved; a
    // failure here only warns, because the delivery itself succeeded.
    for (const PlacedFile& file : placed) {
        if (!file.unlinkSourceWhenDone) continue;
        try {
            fileManager_->removeItem(file.source);
        } catch (const FileManagerError& error) {
            TAVO_LOG_WARNING(folderLog(), kDeliver, "Could not remove the staged " + nameOf(file.source) + ": " + error.what());
        }
    }

    const std::string externalIdentifier = placed.front().relativePath;
    TAVO_LOG_INFO(folderLog(), kDeliver,
                  "Saved " + asset.filename + " as " + externalIdentifier +
                      (companionIdentifiers.empty() ? "" : " with " + joined(companionIdentifiers, ", ")) + " in " +
                      elapsedSince(start));
    // The receipt names the primary by its path relative to the root, which is what remove later
    // receives as externalIdentifier.
    return DeliveryReceipt{kind(), externalIdentifier, companionIdentifiers, clock_->now()};
}

// MARK: - Remove

RemovalReport FolderDestination::remove(const std::vector<DestinationItemReference>& items, std::stop_token) {
    // Returns before locking or resolving the root, so an empty request succeeds even when the
    // folder is unavailable.
    if (items.empty()) {
        TAVO_LOG_DEBUG(folderLog(), kRemove, "Remove called with nothing to remove");
        return RemovalReport{};
    }
    std::lock_guard lock(mutex_);
    const fs::path root = resolveRoot();
    const auto start = Monotonic::now();
    TAVO_LOG_INFO(folderLog(), kRemove,
                  "Checking " + std::to_string(items.size()) + " files in " + displayName_ + " before removing them");

    // Each requested item ends up with exactly one outcome; only removed, missing and mismatched
    // reach the report.
    enum class Outcome { pending, removed, missing, mismatched, failed };
    std::vector<Outcome> outcomes(items.size(), Outcome::pending);
    struct Verified {
        std::size_t position;
        fs::path url;
    };
    std::vector<Verified> verified;

    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string& id = items[i].externalIdentifier;
        const std::string expected = folderFileName(items[i].expectedFilename);
        // An identifier that isSafeRelativePath rejects is never joined to the root; the item is
        // left alone as mismatched.
        if (!isSafeRelativePath(id)) {
            TAVO_LOG_WARNING(folderLog(), kRemove, expected + ": " + id + " is not a path inside " + displayName_ + "; left alone");
            outcomes[i] = Outcome::mismatched;
            continue;
        }
        const fs::path url = root / id;
        if (fileManager_->itemKind(url) != ItemKind::other) {
            TAVO_LOG_DEBUG(folderLog(), kRemove, expected + ": " + id + " is no longer in " + displayName_);
            outcomes[i] = Outcome::missing;
            continue;
        }
        // A folder on the way may be a link that leads elsewhere.
        if (!isInsideRoot(url.parent_path(), root)) {
            TAVO_LOG_WARNING(folderLog(), kRemove, expected + ": " + id + " is not a path inside " + displayName_ + "; left alone");
            outcomes[i] = Outcome::mismatched;
            continue;
        }
        // The file at the recorded path must still bear the expected name, compared with
        // nameMatches; otherwise it is treated as a different file and kept.
        if (!nameMatches(nameOf(url), expected)) {
            TAVO_LOG_WARNING(folderLog(), kRemove, expected + ": " + id + " is now named " + nameOf(url) + "; left alone");
            outcomes[i] = Outcome::mismatched;
            continue;
        }
        // A content hash is checked only when the item has one; an unreadable file counts as
        // changed and is kept.
        if (const auto& expectedHash = items[i].contentHash) {
            std::string found;
            try {
                found = fileManager_->contentDigest(url);
            } catch (const FileManagerError& error) {
                TAVO_LOG_WARNING(folderLog(), kRemove,
                                 expected + ": " + id + " could not be read to compare its content (" + error.what() +
                                     "); left alone");
                outcomes[i] = Outcome::mismatched;
                continue;
            }
            // The digests are compared with letter case ignored on both sides.
            if (!textEqual(lowercased(found), lowercased(*expectedHash))) {
                TAVO_LOG_WARNING(folderLog(), kRemove,
                                 expected + ": " + id + " has changed since it was imported (its content differs); left alone");
                outcomes[i] = Outcome::mismatched;
                continue;
            }
            TAVO_LOG_DEBUG(folderLog(), kRemove, expected + ": found " + id + ", name and content verified");
        } else {
            TAVO_LOG_DEBUG(folderLog(), kRemove, expected + ": found " + id + ", name verified");
        }
        // Only files that pass every check are queued; nothing is removed until all items have
        // been checked.
        verified.push_back(Verified{i, url});
    }

    // Counts items by outcome for the summary log line.
    const auto count = [&](Outcome outcome) {
        return static_cast<std::size_t>(std::count(outcomes.begin(), outcomes.end(), outcome));
    };
    TAVO_LOG_INFO(folderLog(), kRemove,
                  "Checked " + std::to_string(items.size()) + " files in " + displayName_ + ": " +
                      std::to_string(verified.size()) + " verified, " + std::to_string(count(Outcome::missing)) + " missing, " +
                      std::to_string(count(Outcome::mismatched)) + " mismatched");

    std::vector<std::string> failures;
    // A file named twice in one request is removed once; the repeat shares the
    // outcome of the first.
    std::vector<std::pair<std::size_t, std::size_t>> repeats;
    // Example: items 0 and 2 name the same file; item 0 is removed, and item 2 is recorded as a
    // repeat that takes item 0's outcome.
    for (std::size_t v = 0; v < verified.size(); ++v) {
        const Verified& item = verified[v];
        const std::string& id = items[item.position].externalIdentifier;
        const auto earlier = std::find_if(verified.begin(), verified.begin() + static_cast<std::ptrdiff_t>(v),
                                          [&](const Verified& other) { return other.url == item.url; });
        if (earlier != verified.begin() + static_cast<std::ptrdiff_t>(v)) {
            repeats.emplace_back(item.position, earlier->position);
            continue;
        }
        bool removed = false;
        try {
            // The Trash is tried first so the user can get the file back; only if that fails is
            // the file deleted outright.
            fileManager_->trashItem(item.url);
            TAVO_LOG_DEBUG(folderLog(), kRemove, "Moved " + id + " to the Trash");
            removed = true;
        } catch (const FileManagerError& trashError) {
            TAVO_LOG_WARNING(folderLog(), kRemove,
                             "Could not move " + id + " to the Trash (" + trashError.what() + "); deleting it instead");
            try {
                fileManager_->removeItem(item.url);
                TAVO_LOG_DEBUG(folderLog(), kRemove, "Deleted " + id);
                removed = true;
            } catch (const FileManagerError& deleteError) {
                TAVO_LOG_ERROR(folderLog(), kRemove, "Could not remove " + id + " from " + displayName_ + ": " + deleteError.what());
                failures.push_back(nameOf(item.url) + ": " + deleteError.what());
            }
        }
        // An item whose trash and delete both failed is marked failed and appears in no list of
        // the report.
        outcomes[item.position] = removed ? Outcome::removed : Outcome::failed;
        if (removed) dropFromIndex(nameOf(item.url), id);
    }
    // Repeats take the outcome of the first entry only after all removals have finished.
    for (const auto& [repeat, first] : repeats) outcomes[repeat] = outcomes[first];
    // A day folder that this removal emptied goes too, so a review that takes
    // a whole day leaves no empty folder behind. The folder is removed only
    // while it is empty (rmdir): anything else in it, hidden files included,
    // keeps it. The root itself always stays.
    std::vector<std::pair<fs::path, std::string>> emptied;
    // Collects each distinct parent folder of a removed file; the root is skipped because its
    // relative path is empty, and so is any folder that leads outside.
    for (const Verified& item : verified) {
        if (outcomes[item.position] != Outcome::removed) continue;
        const fs::path folder = item.url.parent_path();
        const auto relative = relativePath(folder, root);
        if (!relative || relative->empty() || !isInsideRoot(folder, root)) continue;
        const bool listed = std::any_of(emptied.begin(), emptied.end(), [&](const auto& e) { return e.first == folder; });
        if (!listed) emptied.emplace_back(folder, *relative);
    }
    for (const auto& [folder, name] : emptied) {
        // A folder that is gone or is no longer a folder is skipped; removeItem on one that still
        // holds anything fails, and the folder is kept.
        if (fileManager_->itemKind(folder) != ItemKind::folder) continue;
        try {
            fileManager_->removeItem(folder);
            TAVO_LOG_INFO(folderLog(), kRemove, "Removed the folder " + name + ", which this removal left empty");
        } catch (const FileManagerError& error) {
            TAVO_LOG_DEBUG(folderLog(), kRemove, "Kept the folder " + name + ": " + error.what());
        }
    }

    // Report lists follow the order of the request; failed items are left out of every list.
    RemovalReport report;
    for (std::size_t i = 0; i < items.size(); ++i) {
        switch (outcomes[i]) {
            case Outcome::removed: report.removed.push_back(items[i]); break;
            case Outcome::missing: report.missing.push_back(items[i]); break;
            case Outcome::mismatched: report.mismatched.push_back(items[i]); break;
            case Outcome::pending:
            case Outcome::failed: break;
        }
    }
    TAVO_LOG_NOTICE(folderLog(), kRemove,
                    "Removed " + std::to_string(report.removed.size()) + " of " + std::to_string(verified.size()) +
                        " verified files from " + displayName_ + " in " + elapsedSince(start) +
                        (failures.empty() ? "" : "; " + std::to_string(failures.size()) + " could not be removed"));
    // Any failure raises PartialRemovalError carrying the full report, so the caller still learns
    // which files were removed; the message quotes the first failure.
    if (!failures.empty()) {
        throw PartialRemovalError(std::to_string(failures.size()) + " of " + std::to_string(verified.size()) +
                                      " files could not be removed from " + displayName_ + ". " + failures.front(),
                                  std::move(report));
    }
    return report;
}

}  // namespace tavo
