#pragma once

#include "TavoRuntime/Bytes.hpp"

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace tavo {

// Why a bookmark could not be made or resolved; what() is the text shown to
// the user.
class BookmarkError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a bookmark resolves to: the folder's path, and whether the folder found
// there is another one than the folder the bookmark was made of (same path,
// other device or inode), so that making the bookmark again would refresh it.
struct ResolvedBookmark {
    std::filesystem::path path;
    bool isStale = false;
    // Both the device and the inode differ: the folder found at the path lies
    // on another file system, such as the empty mount point of a disk that is
    // not connected. (Only one differing is a recreated folder, or a disk that
    // came back under another device number.)
    bool isOnOtherDevice = false;

    friend bool operator==(const ResolvedBookmark&, const ResolvedBookmark&) = default;
};

// A bookmark of a folder: its absolute path with the device and inode it had
// when the bookmark was made. The data is opaque to its holders, who only store
// it and hand it back; its layout (one format version, kept readable forever):
//
//   "pictavo-bookmark 1\n" "device=<decimal>\n" "inode=<decimal>\n" "path=<path bytes>"
//
// The path runs to the end of the data, so any byte a file name may hold fits.
struct FolderBookmark {
    // The bookmark of the folder at `folder` (made absolute). Throws
    // BookmarkError when nothing can be found there.
    static Bytes make(const std::filesystem::path& folder);

    // Resolves bookmark data. Throws BookmarkError when the data is not a
    // bookmark, or when nothing exists at the bookmarked path any more.
    static ResolvedBookmark resolve(const Bytes& data);

    // The data of a bookmark with the given fields (tests build stale ones).
    static Bytes encode(const std::filesystem::path& path, std::uint64_t device, std::uint64_t inode);
};

}  // namespace tavo
