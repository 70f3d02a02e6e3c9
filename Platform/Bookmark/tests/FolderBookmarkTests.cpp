// Folder bookmarks: made from a folder, resolved while it stays, stale when
// another item stands at the path, an error when nothing does.

#include "Platform/Bookmark/FolderBookmark.hpp"
#include "Platform/Trash/tests/TrashTestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tavo::testing {
namespace {

// The result of stat is not checked; a failed call returns the zero-initialised struct.
struct stat statOf(const fs::path& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status;
}

TEST(FolderBookmarkTest, AFolderResolvesToItselfWhileItStays) {
    TemporaryFolder folder;
    // A non-ASCII name shows that the path bytes survive the round trip through encode and decode.
    const fs::path chosen = folder.path() / "Import Ü";
    fs::create_directories(chosen);
    const Bytes data = FolderBookmark::make(chosen);
    // The brace form leaves isOnOtherDevice at its default false.
    EXPECT_EQ(FolderBookmark::resolve(data), (ResolvedBookmark{chosen, false}));
    const struct stat status = statOf(chosen);
    // Fixes the layout: make must produce byte for byte what encode writes from the folder's own
    // stat values.
    EXPECT_EQ(data, FolderBookmark::encode(chosen, status.st_dev, status.st_ino));
}

TEST(FolderBookmarkTest, AnotherItemAtThePathIsStale) {
    TemporaryFolder folder;
    const struct stat status = statOf(folder.path());
    // Same device, other inode: a folder recreated at the same path.
    const Bytes otherInode = FolderBookmark::encode(folder.path(), status.st_dev, status.st_ino + 1);
    EXPECT_EQ(FolderBookmark::resolve(otherInode), (ResolvedBookmark{folder.path(), true}));
    const Bytes otherDevice = FolderBookmark::encode(folder.path(), status.st_dev + 1, status.st_ino);
    // Only the device differs: stale, yet not counted as on another device.
    EXPECT_EQ(FolderBookmark::resolve(otherDevice), (ResolvedBookmark{folder.path(), true, false}));
}

TEST(FolderBookmarkTest, AnotherFolderOnAnotherDeviceIsNotTheChosenFolder) {
    // What stands at the path of a disk that is not connected: its empty
    // mount point, another folder on another file system.
    TemporaryFolder folder;
    const struct stat status = statOf(folder.path());
    // Both numbers off by one, as for a mount point standing where the chosen folder was.
    const Bytes disk = FolderBookmark::encode(folder.path(), status.st_dev + 1, status.st_ino + 1);
    EXPECT_EQ(FolderBookmark::resolve(disk), (ResolvedBookmark{folder.path(), true, true}));
}

TEST(FolderBookmarkTest, APathWithNothingLeftFailsToResolve) {
    TemporaryFolder folder;
    const fs::path chosen = folder.path() / "gone";
    fs::create_directories(chosen);
    const Bytes data = FolderBookmark::make(chosen);
    // Removing the empty folder makes resolve's stat fail with ENOENT, and the message must name
    // the path.
    fs::remove(chosen);
    try {
        FolderBookmark::resolve(data);
        FAIL() << "resolved a path with nothing left";
    } catch (const BookmarkError& error) {
        EXPECT_NE(std::string(error.what()).find(chosen.string()), std::string::npos) << error.what();
    }
}

TEST(FolderBookmarkTest, NothingToBookmarkAndDamagedDataFail) {
    TemporaryFolder folder;
    EXPECT_THROW(FolderBookmark::make(folder.path() / "missing"), BookmarkError);
    // Each text fails a different check in decode: empty data, another version, an empty inode, a
    // non-digit device, a relative path, an empty path, and a NUL in the path. The last one is
    // given an explicit length so the NUL byte is kept rather than ending the string.
    const std::string damaged[] = {
        "",
        "pictavo-bookmark 2\ndevice=1\ninode=2\npath=/x",
        "pictavo-bookmark 1\ndevice=1\ninode=\npath=/x",
        "pictavo-bookmark 1\ndevice=x\ninode=2\npath=/x",
        "pictavo-bookmark 1\ndevice=1\ninode=2\npath=relative",
        "pictavo-bookmark 1\ndevice=1\ninode=2\npath=",
        std::string("pictavo-bookmark 1\ndevice=1\ninode=2\npath=/a\0b", 44),
    };
    // Streaming the text names the case that did not throw.
    for (const std::string& text : damaged) {
        EXPECT_THROW(FolderBookmark::resolve(Bytes(text.begin(), text.end())), BookmarkError) << text;
    }
}

TEST(FolderBookmarkTest, ARelativeFolderIsBookmarkedByItsAbsolutePath) {
    TemporaryFolder folder;
    const fs::path previous = fs::current_path();
    // Changing the working directory makes "sub" relative to the temporary folder; it is restored
    // right after make, before the check.
    fs::current_path(folder.path());
    fs::create_directories("sub");
    const Bytes data = FolderBookmark::make("sub");
    fs::current_path(previous);
    EXPECT_EQ(FolderBookmark::resolve(data).path, folder.path() / "sub");
}

}  // namespace
}  // namespace tavo::testing
