#pragma once

#include "Platform/Bookmark/FolderBookmark.hpp"

#include "TavoRuntime/Bytes.hpp"
#include "TavoRuntime/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavo {

// A failed file operation: the errno value and the text shown to the user.
class FileManagerError : public std::runtime_error {
public:
    FileManagerError(int code, const std::string& description) : std::runtime_error(description), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// What a path names, links followed.
enum class ItemKind : std::uint8_t { none, folder, other };

// One item met while listing a folder.
struct FolderItem {
    std::filesystem::path path;
    bool isRegularFile = false;
    std::optional<std::int64_t> fileSize;
    // Set for regular files: delivery dates a file to its capture time, so
    // this tells one shot from another of the same name and size.
    std::optional<Date> modificationDate = std::nullopt;

    friend bool operator==(const FolderItem&, const FolderItem&) = default;
};

// The file-system calls the folder destination and its provider make, in one
// place so that tests can replace any of them to inject a failure. Every call
// is synchronous; failures throw FileManagerError.
class FolderFileManager {
public:
    virtual ~FolderFileManager() = default;

    // Bookmarks of a chosen folder.
    virtual Bytes bookmarkData(const std::filesystem::path& folder) = 0;
    virtual ResolvedBookmark resolveBookmarkData(const Bytes& bookmark) = 0;
    // Opens whatever access the platform needs for the folder; false when none
    // is needed. It stays open for the life of the process.
    virtual bool startAccessingSecurityScopedResource(const std::filesystem::path& folder) = 0;

    virtual bool fileExists(const std::filesystem::path& path) = 0;
    virtual ItemKind itemKind(const std::filesystem::path& path) = 0;
    virtual bool isWritableFile(const std::filesystem::path& path) = 0;
    // The path with every symbolic link resolved; nullopt when it cannot be.
    virtual std::optional<std::filesystem::path> resolvingSymlinks(const std::filesystem::path& path) = 0;

    // Every item below `root`, each folder before its contents, entries of one
    // folder in name order. Hidden items (names beginning with ".") are left
    // out and not entered; links are listed, never followed. A folder below
    // the root that cannot be read is passed over. Nullopt when the root
    // itself cannot be listed.
    virtual std::optional<std::vector<FolderItem>> enumerate(const std::filesystem::path& root) = 0;

    // Creates the folder and its missing parents; an existing folder is success.
    virtual void createDirectory(const std::filesystem::path& folder) = 0;
    // Removes a file, a link or an empty folder.
    virtual void removeItem(const std::filesystem::path& path) = 0;
    // Renames within one file system, never replacing an existing item: a taken
    // `to` fails with EEXIST, another file system with EXDEV.
    virtual void renameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Copies a regular file to a new name (EEXIST when taken), synced to disk
    // before it returns; a failed copy leaves nothing at `to`.
    virtual void copyItem(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Gives the file the mode that a file the user creates gets (0666 less the
    // umask): a delivered photo is an ordinary file of the user's folder, not
    // one of the application's private files it was staged as.
    virtual void applyNewFileMode(const std::filesystem::path& path) = 0;
    // Sets the file's dates (the modification and access times; the file
    // system keeps the creation time itself).
    virtual void setDates(const std::filesystem::path& path, Date date) = 0;
    // Flushes the file's data and dates to the disk, so that a name given to
    // it afterwards never stands for an empty or short file after a crash.
    virtual void synchronizeFile(const std::filesystem::path& path) = 0;
    // The hidden partial files ("." ... ".pictavo-partial") directly in
    // `folder`: what an interrupted delivery left behind. Empty when none or
    // when the folder cannot be read.
    virtual std::vector<std::filesystem::path> partialFiles(const std::filesystem::path& folder) = 0;
    // The SHA-256 of the file's content as 64 lower-case hexadecimal digits.
    virtual std::string contentDigest(const std::filesystem::path& path) = 0;
    virtual std::optional<std::int64_t> fileSize(const std::filesystem::path& path) = 0;
    // The import key kept with a file (in an extended attribute); nullopt when
    // it carries none or its file system keeps no extended attributes.
    virtual std::optional<std::string> importKey(const std::filesystem::path& path) = 0;
    // Keeps `key` with the file, replacing an earlier one. A rename keeps it,
    // a copy does not. False when the file system keeps no extended
    // attributes; other failures throw.
    virtual bool setImportKey(const std::filesystem::path& path, const std::string& key) = 0;
    virtual void trashItem(const std::filesystem::path& path) = 0;
};

}  // namespace tavo
