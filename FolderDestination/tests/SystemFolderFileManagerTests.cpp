// The real file operations: renames that never replace, exclusive synced
// copies, the listing's order and what it leaves out, dates and removal.

#include "FolderDestination/tests/FolderTestSupport.hpp"

#include <gtest/gtest.h>

namespace tavo::testing {
namespace {

class SystemFolderFileManagerTest : public ::testing::Test {
protected:
    TemporaryFolder folder;
    SystemFolderFileManager files{Trash(folder.path() / "Trash")};
    const fs::path& dir() const { return folder.path(); }

    // Returns the FileManagerError's code, or 0 when the call returns normally; other exceptions
    // propagate to the test.
    int errorCode(const std::function<void()>& call) {
        try {
            call();
        } catch (const FileManagerError& error) {
            return error.code();
        }
        return 0;
    }
};

TEST_F(SystemFolderFileManagerTest, RenamesAndCopiesNeverReplaceATakenName) {
    writeFile(dir() / "a", "a");
    writeFile(dir() / "b", "b");
    // Both calls must fail with EEXIST and leave both files' contents as they were.
    EXPECT_EQ(errorCode([&] { files.renameNoReplace(dir() / "a", dir() / "b"); }), EEXIST);
    EXPECT_EQ(errorCode([&] { files.copyItem(dir() / "a", dir() / "b"); }), EEXIST);
    EXPECT_EQ(readFile(dir() / "a"), "a");
    EXPECT_EQ(readFile(dir() / "b"), "b");

    files.renameNoReplace(dir() / "a", dir() / "c");
    EXPECT_FALSE(fs::exists(dir() / "a"));
    files.copyItem(dir() / "c", dir() / "d");
    EXPECT_EQ(readFile(dir() / "d"), "a");
    // A copy from a missing source fails with ENOENT and leaves no partial target behind.
    EXPECT_EQ(errorCode([&] { files.copyItem(dir() / "missing", dir() / "e"); }), ENOENT);
    EXPECT_FALSE(fs::exists(dir() / "e"));
}

TEST_F(SystemFolderFileManagerTest, ARenameToAnotherFileSystemSaysSo) {
    const auto volume = SecondVolume::make();
    if (!volume) GTEST_SKIP() << "no second file system can be had on this machine";
    writeFile(dir() / "a", std::string(100'000, 'a'));
    // A rename cannot cross file systems and reports EXDEV, while a copy to the same place
    // succeeds.
    EXPECT_EQ(errorCode([&] { files.renameNoReplace(dir() / "a", volume->folder() / "a"); }), EXDEV);
    files.copyItem(dir() / "a", volume->folder() / "a");
    EXPECT_EQ(readFile(volume->folder() / "a"), std::string(100'000, 'a'));
}

TEST_F(SystemFolderFileManagerTest, ListingIsInNameOrderFoldersFirstWithoutHiddenItemsOrLinkedFolders) {
    writeFile(dir() / "root" / "b.jpg", "bb");
    writeFile(dir() / "root" / "a" / "x.jpg", "x");
    writeFile(dir() / "root" / ".hidden" / "y.jpg", "y");
    writeFile(dir() / "root" / ".z.jpg", "z");
    writeFile(dir() / "elsewhere" / "w.jpg", "w");
    // Here "c" is a symlink to a folder outside the root; it must be listed but not descended.
    fs::create_directory_symlink(dir() / "elsewhere", dir() / "root" / "c");
    auto items = files.enumerate(dir() / "root");
    ASSERT_TRUE(items.has_value());
    // Regular files carry their modification time, to the microsecond.
    for (FolderItem& item : *items) {
        // An item has a modification date exactly when it is a regular file.
        EXPECT_EQ(item.modificationDate.has_value(), item.isRegularFile) << item.path;
        if (item.modificationDate) {
            EXPECT_EQ(*item.modificationDate, modificationDate(item.path)) << item.path;
        }
        // The dates are cleared so that the comparison below checks only path, kind and size.
        item.modificationDate.reset();
    }
    // Hidden items and their contents are left out. Each folder comes before its contents, and the
    // sizes 1 and 2 are the bytes written.
    EXPECT_EQ(*items, (std::vector<FolderItem>{{dir() / "root" / "a", false, std::nullopt},
                                               {dir() / "root" / "a" / "x.jpg", true, 1},
                                               {dir() / "root" / "b.jpg", true, 2},
                                               {dir() / "root" / "c", false, std::nullopt}}));
    // A missing root gives nullopt rather than throwing.
    EXPECT_EQ(files.enumerate(dir() / "missing"), std::nullopt);
}

TEST_F(SystemFolderFileManagerTest, KindsDatesSizesAndRemoval) {
    writeFile(dir() / "f", "12345");
    fs::create_directories(dir() / "d");
    // A regular file is reported as "other", not as a folder.
    EXPECT_EQ(files.itemKind(dir() / "f"), ItemKind::other);
    EXPECT_EQ(files.itemKind(dir() / "d"), ItemKind::folder);
    EXPECT_EQ(files.itemKind(dir() / "none"), ItemKind::none);
    EXPECT_EQ(files.fileSize(dir() / "f"), 5);
    EXPECT_EQ(files.fileSize(dir() / "none"), std::nullopt);

    // 23:59:58.123456 checks that setDates keeps the microseconds.
    const Date date = utcDate(1999, 12, 31, 23, 59, 58) + std::chrono::microseconds(123456);
    files.setDates(dir() / "f", date);
    EXPECT_EQ(modificationDate(dir() / "f"), date);
    // A date before 1970 has a negative time since the epoch and must still come back exact.
    const Date early = utcDate(1960, 1, 1) + std::chrono::microseconds(250000);
    files.setDates(dir() / "f", early);
    EXPECT_EQ(modificationDate(dir() / "f"), early);

    files.removeItem(dir() / "f");
    files.removeItem(dir() / "d");
    EXPECT_FALSE(fs::exists(dir() / "f"));
    EXPECT_FALSE(fs::exists(dir() / "d"));
    EXPECT_EQ(errorCode([&] { files.removeItem(dir() / "f"); }), ENOENT);

    files.createDirectory(dir() / "x" / "y");
    files.createDirectory(dir() / "x" / "y");  // an existing folder is success
    writeFile(dir() / "file", "");
    // Creating a folder where a file already stands is an error, unlike an existing folder.
    EXPECT_NE(errorCode([&] { files.createDirectory(dir() / "file"); }), 0);
}

TEST_F(SystemFolderFileManagerTest, AnImportKeyStaysWithItsFileThroughARenameButNotACopy) {
    writeFile(dir() / "f", "12345");
    EXPECT_EQ(files.importKey(dir() / "f"), std::nullopt);
    ASSERT_TRUE(files.setImportKey(dir() / "f", "v2|cam|F|5|-"));
    // Setting a key a second time overwrites it; it is not kept alongside the first.
    ASSERT_TRUE(files.setImportKey(dir() / "f", "v2|cam|F|5|20240501T113015"));  // replaces the earlier one
    EXPECT_EQ(files.importKey(dir() / "f"), "v2|cam|F|5|20240501T113015");

    // The key lives on the file, so a rename keeps it and a copy starts without one.
    files.renameNoReplace(dir() / "f", dir() / "g");
    EXPECT_EQ(files.importKey(dir() / "g"), "v2|cam|F|5|20240501T113015");
    files.copyItem(dir() / "g", dir() / "h");
    EXPECT_EQ(files.importKey(dir() / "h"), std::nullopt);

    EXPECT_EQ(files.importKey(dir() / "none"), std::nullopt);
    // A missing file reads as having no key, but writing a key to it throws ENOENT.
    EXPECT_EQ(errorCode([&] { files.setImportKey(dir() / "none", "k"); }), ENOENT);
    // A file system that keeps no extended attributes.
    EXPECT_FALSE(files.setImportKey("/proc/self/comm", "k"));
    // Nothing set on a file system without extended attributes can be read back.
    EXPECT_EQ(files.importKey("/proc/self/comm"), std::nullopt);
}

}  // namespace
}  // namespace tavo::testing
