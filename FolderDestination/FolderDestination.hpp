#pragma once

#include "FolderDestination/FolderFileManager.hpp"
#include "FolderDestination/FolderLayout.hpp"

#include "TavoCore/ImportDestination.hpp"

#include "TavoRuntime/Bytes.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tavo {

// Imports camera files as ordinary files into a folder the user chose. Its
// operations run one at a time (one lock held for each whole operation), so
// the remembered root and the index need no other protection. Every file it
// writes or removes lies inside the root: names from the camera are used only
// as single path components, and the real path of each day folder is checked.
class FolderDestination final : public ImportDestination {
public:
    // The kind of every folder destination and of its provider.
    static constexpr std::string_view kindName = "filesystem.directory";

    // One regular file found under the root.
    struct IndexedFile {
        // The path relative to the root ("2024-05-01/DSC01234.ARW"), also the
        // external identifier of a delivered file.
        std::string relativePath;
        std::int64_t byteCount = 0;
        // Delivery dates each file to its capture time.
        std::optional<Date> modificationDate = std::nullopt;

        friend bool operator==(const IndexedFile& a, const IndexedFile& b) {
            return textEqual(a.relativePath, b.relativePath) && a.byteCount == b.byteCount &&
                   a.modificationDate == b.modificationDate;
        }
    };
    // Every indexed file by its upper-cased file name, in listing order
    // followed by the files delivered since.
    using Index = std::unordered_map<std::string, std::vector<IndexedFile>, TextHash, TextEqual>;

    FolderDestination(std::string displayName, Bytes bookmark, std::string path, FolderLayout layout,
                      std::shared_ptr<FolderFileManager> fileManager = nullptr, std::shared_ptr<Clock> clock = nullptr);

    ImportDestinationKind kind() const override;
    std::string displayName() const override { return displayName_; }
    std::string instanceIdentifier() const override { return instanceIdentifier_; }
    std::string removalNote() const override;

    // authorized when the folder resolves and is writable, else unavailable
    // with the reason. Nothing is ever asked of the user.
    AuthorizationState authorizationState() override;
    AuthorizationState requestAuthorization() override;
    // Drops the index so the run lists the folder afresh, then checks access.
    void prepare(std::stop_token stop) override;
    // Assets already under the root. Delivery keeps each file's import key
    // with it, so a file of that name (or a clash name delivery made of it,
    // "NAME (2).EXT") that carries a key is this asset's file exactly when
    // the key is the asset's, wherever it lies and whatever its date, and
    // never this asset's (not even probably) when the key is another's.
    // A file without a key (put there by other means, or on a file system
    // without extended attributes) is exact only when it has the camera's
    // size and was taken at the asset's capture time (delivery dates every
    // file so), or, for an asset without a capture date, lies in the asset's
    // own day folder. Counters restart and RAW files of one model share one
    // size, so name and size alone never prove that a file is this shot: a
    // file of the same name that is not proven so is a probable match.
    DestinationMatches reconcile(const std::vector<CameraAsset>& assets, const CameraIdentity& camera,
                                 std::stop_token stop) override;
    // Saves the staged file (and its companions) into the asset's day folder
    // through a hidden partial name. When the options name the camera, each
    // file keeps its own asset's import key, set before its final name. All or nothing: when one file of the
    // delivery fails, the ones already placed are taken back, and staged
    // files are never lost.
    DeliveryReceipt deliver(const std::filesystem::path& fileURL, const CameraAsset& asset, const DeliveryOptions& options,
                            std::stop_token stop) override;
    // Moves verified files to the Trash (deletes them when the Trash refuses).
    // A file is verified by its name and, when the reference carries one, its
    // content hash: a file edited or replaced since is mismatched and stays.
    // When some cannot be removed, throws PartialRemovalError carrying the
    // report of what was done.
    RemovalReport remove(const std::vector<DestinationItemReference>& items, std::stop_token stop) override;

    const Bytes& bookmark() const { return bookmark_; }
    const std::string& chosenPath() const { return chosenPath_; }
    FolderLayout layout() const { return layout_; }
    bool trashesRemovedFiles() const { return true; }
    // The last resolved root, and the index while one is built.
    std::optional<std::filesystem::path> root() const;
    std::optional<Index> index() const;

    // The day sub-folder of an asset: none in the flat layout, "Undated"
    // without a capture date, else "%04d-%02d-%02d" in `calendar`.
    static std::optional<std::string> dayFolderName(const CameraAsset& asset, const Calendar& calendar, FolderLayout layout);
    // The first free name in `in`: the name itself, then stem (n).ext from 2.
    static std::filesystem::path availableURL(std::string_view named, const std::filesystem::path& in,
                                              FolderFileManager& fileManager);
    // The path of `of` relative to `under`: empty for the root itself; nullopt
    // for a path outside it (never a bare file name).
    static std::optional<std::string> relativePath(const std::filesystem::path& of, const std::filesystem::path& under);
    // A non-empty relative path without empty, "." or ".." pieces.
    static bool isSafeRelativePath(std::string_view identifier);
    // The name found on disk is the expected one (any letter case) or a clash
    // name that delivery made of it ("DSC01234 (2).ARW").
    static bool nameMatches(std::string_view found, std::string_view expected);
    // A name usable as one path component: not empty, not "." or "..", without
    // "/" or NUL.
    static bool isValidFileName(std::string_view name);
    // The name a camera file gets in the folder: control characters (line
    // breaks, escape sequences, C1 controls) and bidirectional formatting
    // characters become "_", the rest stays.
    static std::string folderFileName(std::string_view cameraName);
    // The hidden name a file is written under before it gets `finalName`:
    // "." + name + ".pictavo-partial", the name shortened (at a character
    // boundary) when that would pass the file-name limit of 255 bytes.
    static std::string partialName(std::string_view finalName);
    // For a clash name that delivery makes ("DSC01234 (2).ARW"), the name it
    // was made of ("DSC01234.ARW"); nullopt for any other name.
    static std::optional<std::string> clashBaseName(std::string_view name);

private:
    struct PlacedFile;

    std::filesystem::path resolveRoot();
    AuthorizationState currentAuthorizationState();
    const Index& loadIndex(const std::filesystem::path& root);
    std::filesystem::path place(const std::filesystem::path& source, const std::string& name, const std::filesystem::path& target,
                                const std::filesystem::path& root, bool move, std::optional<Date> captureDate,
                                const std::optional<std::string>& key, std::vector<PlacedFile>& placed);
    bool keepImportKey(const std::filesystem::path& partial, const std::string& key, const std::string& finalName);
    const std::optional<std::string>& importKeyOf(const IndexedFile& file, const std::filesystem::path& root);
    void rollBack(std::vector<PlacedFile>& placed, std::string_view filename);
    void removeLeftoverPartials(const std::filesystem::path& target);
    std::optional<DestinationMatch> match(const CameraAsset& asset, const CameraIdentity& camera, const Index& index,
                                          const std::filesystem::path& root);
    void addToIndex(const std::string& name, IndexedFile file);
    void dropFromIndex(const std::string& name, std::string_view relativePath);
    bool isInsideRoot(const std::filesystem::path& path, const std::filesystem::path& root);

    const std::string displayName_;
    const std::string instanceIdentifier_;
    const Bytes bookmark_;
    const std::string chosenPath_;
    const FolderLayout layout_;
    const std::shared_ptr<FolderFileManager> fileManager_;
    const std::shared_ptr<Clock> clock_;

    mutable std::mutex mutex_;
    std::optional<std::filesystem::path> root_;
    // The bookmark was resolved since the last prepare(); until then the
    // remembered root is not trusted (its disk may have gone meanwhile).
    bool rootResolvedThisRun_ = false;
    std::optional<Index> index_;
    // The clash-named files of the index by the upper-cased name they were
    // made of, kept alongside it.
    Index clashCopies_;
    // The import keys of indexed files by relative path, read only for files
    // whose name an asset asks for, and known for the files delivered since.
    std::unordered_map<std::string, std::optional<std::string>> importKeys_;
    // The folder's file system refused to keep a key; said once.
    bool reportedKeylessFileSystem_ = false;
    // Target folders whose leftover partial files this run already removed.
    std::unordered_set<std::string> partialsCleared_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::FolderDestination::IndexedFile> {
    std::size_t operator()(const tavo::FolderDestination::IndexedFile& f) const noexcept {
        return tavo::Hasher().combineAll(f.relativePath, f.byteCount).finalize();
    }
};
