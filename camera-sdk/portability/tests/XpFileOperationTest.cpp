/*
 * Runs XpFileOperation and CommonUtil against real files in a TempDir and pins the result code of
 * each call. The tests cover existence and permission probes, folder and file creation and
 * removal, and renaming. They also cover temporary names, copying and moving with progress
 * observers that can cancel, copying from an open XpAbstractFile, and concatenation. Recursive
 * removal, the desktop trash, stem matching and file listing are tested too, as are free space,
 * the bundle layout, library loading and thread names. XDG_DATA_HOME, changed by the trash test,
 * is put back at its end.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "camera-sdk/portability/CommonUtil.hpp"
#include "camera-sdk/portability/XpFile.hpp"
#include "camera-sdk/portability/XpFileOperation.hpp"
#include "camera-sdk/portability/XpMemoryFile.hpp"
#include "camera-sdk/portability/XpPathUtil.hpp"
#include "camera-sdk/portability/tests/TempDir.hpp"

namespace fs = std::filesystem;

namespace {

// Writes text as raw bytes, replacing any file at the path; the stream closes at the end of the
// statement.
void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads the whole file into a string; a file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Root ignores permission bits, so the read-only folder check is skipped under it.
bool runningAsRoot() { return ::geteuid() == 0; }

// Progress observer that asks to cancel by returning true once the reported progress reaches the
// given value, counting each report in calls.
class CancelAt : public IXpFileOpProgressObserver {
public:
    explicit CancelAt(double percent) : m_cancelAt(percent) {}
    bool NotifyProgress(double percent) override {
        ++calls;
        return percent >= m_cancelAt;
    }
    int calls = 0;

private:
    double m_cancelAt;
};

} // namespace

TEST(XpFileOperation, ExistenceTests) {
    TempDir dir;
    writeFile(dir / "f", "x");
    EXPECT_TRUE(XpFileOperation::IsFileAvailable((dir / "f").c_str()));
    // IsFileAvailable is false for a folder and for an empty path; IsDirAvailable is the reverse
    // test.
    EXPECT_FALSE(XpFileOperation::IsFileAvailable(dir.path().c_str()));
    EXPECT_FALSE(XpFileOperation::IsFileAvailable(""));
    EXPECT_TRUE(XpFileOperation::IsDirAvailable(dir.path().c_str()));
    EXPECT_FALSE(XpFileOperation::IsDirAvailable((dir / "f").c_str()));
    // IsPathAvailable accepts either kind and writes which kind it found through the pointer,
    // which may be null.
    bool isDir = true;
    EXPECT_TRUE(XpFileOperation::IsPathAvailable((dir / "f").c_str(), &isDir));
    EXPECT_FALSE(isDir);
    EXPECT_TRUE(XpFileOperation::IsPathAvailable(dir.path().c_str(), &isDir));
    EXPECT_TRUE(isDir);
    EXPECT_FALSE(XpFileOperation::IsPathAvailable((dir / "missing").c_str(), nullptr));
    // Only the last path part counts, so a dotted folder above a visible name does not make that
    // name hidden.
    EXPECT_TRUE(XpFileOperation::IsHidden("/a/.hidden"));
    EXPECT_FALSE(XpFileOperation::IsHidden("/a/.b/visible"));
    EXPECT_TRUE(XpFileOperation::IsFileReadable((dir / "f").c_str()));
    EXPECT_TRUE(XpFileOperation::IsDirReadable(dir.path().c_str()));
    EXPECT_FALSE(XpFileOperation::IsProtected((dir / "f").c_str()));
}

TEST(XpFileOperation, MadeFoldersAreTheUsersOnly) {
    TempDir dir;
    // Each level MakeDirRecursively creates gets mode 0700, so only the owner can enter, list or
    // write it.
    ASSERT_EQ(XpFileOperation::MakeDirRecursively((dir / "p/q").c_str()), 0u);
    for (const char* made : {"p", "p/q"}) {
        struct stat info {};
        ASSERT_EQ(::stat((dir / made).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
    }
}

TEST(XpFileOperation, MakeDirCodes) {
    TempDir dir;
    EXPECT_EQ(XpFileOperation::MakeDir((dir / "a").c_str()), 0u);
    // MakeDir gives 0x810A for a folder already there and 0x8106 for a missing parent.
    // MakeDirRecursively gives 0x8112 for a relative path.
    EXPECT_EQ(XpFileOperation::MakeDir((dir / "a").c_str()), 0x810Au);
    EXPECT_EQ(XpFileOperation::MakeDir((dir / "x/y").c_str()), 0x8106u);
    EXPECT_EQ(XpFileOperation::MakeDirRecursively("relative/path"), 0x8112u);
    EXPECT_EQ(XpFileOperation::MakeDirRecursively((dir / "p/q/r").c_str()), 0u);
    EXPECT_TRUE(fs::is_directory(dir / "p/q/r"));
    EXPECT_EQ(XpFileOperation::MakeDirRecursively((dir / "p/q/r").c_str()), 0x810Au);
    // With a trailing slash, both levels are still created and the call reports 0x810A.
    EXPECT_EQ(XpFileOperation::MakeDirRecursively((dir / "s/t/").c_str()), 0x810Au);
    EXPECT_TRUE(fs::is_directory(dir / "s/t"));
    writeFile(dir / "file", "x");
    // A file standing where a level should go makes the recursive form fail.
    EXPECT_NE(XpFileOperation::MakeDirRecursively((dir / "file/sub").c_str()), 0u);
}

TEST(XpFileOperation, CreateNewFileAndRemoval) {
    TempDir dir;
    EXPECT_EQ(XpFileOperation::CreateNewFile((dir / "n").c_str()), 0u);
    // CreateNewFile never overwrites: a second call gives 0x810A, and a missing parent gives
    // 0x8100.
    EXPECT_EQ(XpFileOperation::CreateNewFile((dir / "n").c_str()), 0x810Au);
    EXPECT_EQ(XpFileOperation::CreateNewFile((dir / "missing/n").c_str()), 0x8100u);
    EXPECT_EQ(XpFileOperation::removeFile((dir / "n").c_str()), 0u);
    // Removing a missing file gives 0x8105 and a missing folder 0x810F. removeDir does not
    // recurse, so a folder with contents gives 0x8117.
    EXPECT_EQ(XpFileOperation::removeFile((dir / "n").c_str()), 0x8105u);
    fs::create_directories(dir / "d/inner");
    EXPECT_EQ(XpFileOperation::removeDir((dir / "d").c_str()), 0x8117u);
    EXPECT_EQ(XpFileOperation::removeDir((dir / "d/inner").c_str()), 0u);
    EXPECT_EQ(XpFileOperation::removeDir((dir / "gone").c_str()), 0x810Fu);
}

TEST(XpFileOperation, RenameReplacesAnExistingFile) {
    TempDir dir;
    writeFile(dir / "from", "new");
    writeFile(dir / "to", "old");
    // RenameFile replaces an existing target, so the old contents are gone.
    EXPECT_EQ(XpFileOperation::RenameFile((dir / "from").c_str(), (dir / "to").c_str()), 0u);
    EXPECT_EQ(readFile(dir / "to"), "new");
    // The source left with the first rename, so a second rename gives 0x8105. A target folder with
    // contents gives 0x8114.
    EXPECT_EQ(XpFileOperation::RenameFile((dir / "from").c_str(), (dir / "to").c_str()), 0x8105u);
    fs::create_directories(dir / "full/inner");
    writeFile(dir / "f2", "x");
    EXPECT_EQ(XpFileOperation::RenameFile((dir / "f2").c_str(), (dir / "full").c_str()), 0x8114u);
}

TEST(XpFileOperation, WritabilityProbes) {
    TempDir dir;
    EXPECT_TRUE(XpFileOperation::IsDirWritable(dir.path().c_str()));
    // IsDirWritable creates a probe file and removes it again, leaving the folder as it was.
    EXPECT_TRUE(fs::is_empty(dir.path()));  // the probe file is gone again
    EXPECT_FALSE(XpFileOperation::IsDirWritable((dir / "missing").c_str()));
    writeFile(dir / "f", "x");
    // IsEnableReadWrite opens the file for both reading and writing without changing its contents.
    EXPECT_TRUE(XpFileOperation::IsEnableReadWrite((dir / "f").c_str()));
    EXPECT_EQ(readFile(dir / "f"), "x");
    EXPECT_TRUE(XpFileOperation::IsFileCanModify((dir / "f").c_str()));
    // IsFileCanModify is also true for a name not yet present in a writable folder, and it does
    // not create that file.
    EXPECT_TRUE(XpFileOperation::IsFileCanModify((dir / "new").c_str()));
    EXPECT_FALSE(fs::exists(dir / "new"));
    EXPECT_FALSE(XpFileOperation::IsReadOnly((dir / "f").c_str()));
    ::chmod((dir / "f").c_str(), 0444);
    EXPECT_TRUE(XpFileOperation::IsReadOnly((dir / "f").c_str()));
    EXPECT_FALSE(XpFileOperation::IsEnableReadWrite((dir / "f").c_str()));
    EXPECT_FALSE(XpFileOperation::IsReadOnly((dir / "missing").c_str()));
    if (!runningAsRoot()) {
        fs::create_directories(dir / "locked");
        ::chmod((dir / "locked").c_str(), 0555);
        EXPECT_FALSE(XpFileOperation::IsDirWritable((dir / "locked").c_str()));
        ::chmod((dir / "locked").c_str(), 0755);
    }
    EXPECT_EQ(XpFileOperation::SetReadOnly((dir / "f").c_str(), true), 0x8001u);
    EXPECT_EQ(XpFileOperation::SetHidden((dir / "f").c_str(), true), 0x8116u);
}

TEST(XpFileOperation, CreateTempFileCountsUpFromZero) {
    TempDir dir;
    // A name is folder/prefix, then a zero-padded counter of the given digit count, then middle
    // and suffix. The counter starts at 0 and skips names already taken, so the second call gives
    // pre001-.tmp.
    const XpString first = XpFileOperation::CreateTempFile(dir.path().c_str(), "pre", 3, "-", ".tmp");
    EXPECT_EQ(std::string(first.GetBuffer()), dir / "pre000-.tmp");
    const XpString second = XpFileOperation::CreateTempFile(dir.path().c_str(), "pre", 3, "-", ".tmp");
    EXPECT_EQ(std::string(second.GetBuffer()), dir / "pre001-.tmp");
    // Zero digits give an empty result. A null prefix, middle or suffix is left out, so two digits
    // alone give 00.
    EXPECT_TRUE(XpFileOperation::CreateTempFile(dir.path().c_str(), "p", 0, nullptr, nullptr).IsEmpty());
    EXPECT_EQ(std::string(XpFileOperation::CreateTempFile(dir.path().c_str(), nullptr, 2, nullptr, nullptr).GetBuffer()),
              dir / "00");
    // A folder that cannot take files ends the search at once.
    EXPECT_TRUE(XpFileOperation::CreateTempFile((dir / "missing").c_str(), "p", 8, nullptr, ".tmp").IsEmpty());
}

TEST(XpFileOperation, CopyAndMoveWithoutUI) {
    TempDir dir;
    writeFile(dir / "a", "alpha");
    // copyFileWithoutUI will not overwrite: a second copy onto b gives 0x8113.
    EXPECT_EQ(XpFileOperation::copyFileWithoutUI((dir / "a").c_str(), (dir / "b").c_str(), nullptr), 0u);
    EXPECT_EQ(readFile(dir / "b"), "alpha");
    EXPECT_EQ(XpFileOperation::copyFileWithoutUI((dir / "a").c_str(), (dir / "b").c_str(), nullptr), 0x8113u);
    EXPECT_EQ(XpFileOperation::moveFileWithoutUI((dir / "b").c_str(), (dir / "c").c_str(), nullptr), 0u);
    EXPECT_FALSE(fs::exists(dir / "b"));
    EXPECT_EQ(readFile(dir / "c"), "alpha");

    CancelAt cancel(0.0);
    // CancelAt(0.0) cancels at the first report, so the copy gives 0x8115 and leaves no
    // destination file.
    EXPECT_EQ(XpFileOperation::copyFileWithoutUI((dir / "a").c_str(), (dir / "d").c_str(), &cancel), 0x8115u);
    EXPECT_FALSE(fs::exists(dir / "d"));

    fs::create_directories(dir / "into");
    // CopyFiles puts each source into the target folder under its own name.
    EXPECT_EQ(XpFileOperation::CopyFiles({(dir / "a").c_str(), (dir / "c").c_str()}, (dir / "into").c_str(), false,
                                         nullptr),
              0u);
    EXPECT_EQ(readFile(dir / "into/c"), "alpha");
    // There is no file manager to drive.
    EXPECT_EQ(XpFileOperation::CopyFile((dir / "a").c_str(), (dir / "e").c_str(), true, nullptr), 0x8113u);
    EXPECT_EQ(XpFileOperation::MoveFiles({(dir / "a").c_str()}, (dir / "into").c_str(), true, nullptr), 0x8114u);
    EXPECT_EQ(XpFileOperation::copyMoveFiles({}, {}, true), 0x8001u);
}

TEST(XpFileOperation, CopyFileSafelyReplacesTheDestination) {
    TempDir dir;
    writeFile(dir / "src", "fresh contents");
    writeFile(dir / "dst", "old");
    // CopyFileSafely replaces dst and leaves only src and dst in the folder, so no temporary copy
    // remains.
    EXPECT_EQ(XpFileOperation::CopyFileSafely((dir / "src").c_str(), (dir / "dst").c_str(), false, nullptr), 0u);
    EXPECT_EQ(readFile(dir / "dst"), "fresh contents");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);  // no temporary left

    // When the copy fails, a destination that did not exist before is not created and no other
    // file is left.
    EXPECT_NE(XpFileOperation::CopyFileSafely((dir / "missing").c_str(), (dir / "new").c_str(), false, nullptr), 0u);
    EXPECT_FALSE(fs::exists(dir / "new"));  // a destination that was not there is not left behind
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

TEST(XpFileOperation, CopyFromAnOpenFile) {
    TempDir dir;
    // The source is 2 × 0x40000 + 17 = 524305 bytes and must arrive byte for byte.
    const std::string big(0x40000 * 2 + 17, 'z');
    writeFile(dir / "src", big);
    auto source = std::make_shared<XpFile>(XpString((dir / "src").c_str()));
    ASSERT_EQ(source->Open(1, 2), 0u);
    EXPECT_EQ(XpFileOperation::CopyFile(XpSharedPtr<XpAbstractFile>(source), XpString((dir / "dst").c_str()), nullptr),
              0u);
    EXPECT_EQ(readFile(dir / "dst"), big);

    // An empty source pointer gives 0x8102.
    EXPECT_EQ(XpFileOperation::CopyFile(XpSharedPtr<XpAbstractFile>(), XpString((dir / "x").c_str()), nullptr),
              0x8102u);

    // A second copy into the same folder takes the next free name.
    fs::create_directories(dir / "out");
    writeFile(dir / "out/src", "taken");
    // The shared source is rewound before each reuse, since every copy works from the object's
    // current position.
    source->Seek(0, XpAbstractFile::begin);
    XpString made;
    // Given a folder, the copy keeps the source's name. Because out/src already exists, the copy
    // is named src (2), that name is reported through made, and the existing file is untouched.
    EXPECT_EQ(XpFileOperation::CopyFile(XpSharedPtr<XpAbstractFile>(source), XpString((dir / "out").c_str()), true,
                                        nullptr, &made),
              0u);
    EXPECT_EQ(std::string(made.GetBuffer()), dir / "out/src (2)");
    EXPECT_EQ(readFile(dir / "out/src"), "taken");

    // CancelAt(1.0) cancels once progress reaches 1.0, so the copy gives 0x8115 and no destination
    // file remains.
    CancelAt cancel(1.0);
    source->Seek(0, XpAbstractFile::begin);
    EXPECT_EQ(XpFileOperation::CopyFile(XpSharedPtr<XpAbstractFile>(source), XpString((dir / "cancelled").c_str()),
                                        &cancel),
              0x8115u);
    EXPECT_FALSE(fs::exists(dir / "cancelled"));
}

TEST(XpFileOperation, ConcatenateFiles) {
    TempDir dir;
    writeFile(dir / "1", "one,");
    writeFile(dir / "2", "two");
    // getTotalSize sums the sizes it can read and skips missing paths: 4 + 3 = 7.
    EXPECT_EQ(XpFileOperation::getTotalSize({(dir / "1").c_str(), (dir / "2").c_str(), (dir / "none").c_str()}), 7);
    EXPECT_EQ(XpFileOperation::ConcatenateFiles({(dir / "1").c_str(), (dir / "2").c_str()}, (dir / "all").c_str(),
                                                nullptr),
              0u);
    EXPECT_EQ(readFile(dir / "all"), "one,two");
    // ConcatenateFiles writes the sources one after another; a missing source gives 0x8105.
    EXPECT_EQ(XpFileOperation::ConcatenateFiles({(dir / "none").c_str()}, (dir / "all").c_str(), nullptr), 0x8105u);
}

TEST(XpFileOperation, RemoveDirRecursivelyLeavesLinkTargetsAlone) {
    TempDir dir;
    fs::create_directories(dir / "victim/sub/deeper");
    writeFile(dir / "victim/a", "a");
    writeFile(dir / "victim/sub/b", "b");
    fs::create_directories(dir / "keep");
    writeFile(dir / "keep/precious", "p");
    // The link inside the folder points at keep, so removal must delete the link itself and not
    // follow it.
    fs::create_directory_symlink(dir / "keep", dir / "victim/sub/link");

    class Count : public IXpFileOpProgressObserver {
    public:
        bool NotifyProgress(double) override { return false; }
    } observer;
    // The observer never cancels. m_itemCount ends at 6: a, sub, sub/b, sub/deeper, sub/link and
    // victim itself.
    EXPECT_EQ(XpFileOperation::RemoveDir((dir / "victim").c_str(), true, &observer), 0u);
    EXPECT_FALSE(fs::exists(dir / "victim"));
    EXPECT_EQ(readFile(dir / "keep/precious"), "p");
    EXPECT_EQ(observer.m_itemCount, 6);  // five entries and the folder itself

    fs::create_directories(dir / "full/x");
    // Without recursion, a folder with contents gives 0x8117; a missing folder gives 0x8401.
    EXPECT_EQ(XpFileOperation::RemoveDir((dir / "full").c_str(), false, nullptr), 0x8117u);
    EXPECT_EQ(XpFileOperation::RemoveDir((dir / "none").c_str(), true, nullptr), 0x8401u);
}

TEST(XpFileOperation, TrashKeepsTheItemAndWhereItCameFrom) {
    TempDir dir;
    const char* old = std::getenv("XDG_DATA_HOME");
    const std::string saved = old != nullptr ? old : "";
    // XDG_DATA_HOME moves the trash to data/Trash inside the temporary folder. The old value is
    // saved first so it can be restored.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    writeFile(dir / "photo.jpg", "1");
    EXPECT_EQ(XpFileOperation::removeFileWithoutUI((dir / "photo.jpg").c_str(), true), 0u);
    writeFile(dir / "photo.jpg", "2");
    // A second item with the same name is stored as photo(1).jpg. The trash keeps files and info
    // apart, and the info file records the original location in a Path= line.
    EXPECT_EQ(XpFileOperation::removeFiles({(dir / "photo.jpg").c_str()}, true), 0u);
    EXPECT_FALSE(fs::exists(dir / "photo.jpg"));
    EXPECT_EQ(readFile(dir / "data/Trash/files/photo.jpg"), "1");
    EXPECT_EQ(readFile(dir / "data/Trash/files/photo(1).jpg"), "2");
    EXPECT_NE(readFile(dir / "data/Trash/info/photo(1).jpg.trashinfo").find("Path=" + dir / "photo.jpg"),
              std::string::npos);
    // removeFileToRecycleBin on a missing path gives 0x810F.
    EXPECT_EQ(XpFileOperation::removeFileToRecycleBin((dir / "missing").c_str()), 0x810Fu);
    if (old != nullptr) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

TEST(XpFileOperation, FilesWithoutExtension) {
    TempDir dir;
    writeFile(dir / "IMG_0001.ARW", "x");
    fs::create_directories(dir / "folder.d");
    // A file counts if it matches once extensions are set aside, so IMG_0001.ARW satisfies
    // IMG_0001.JPG. A folder with a matching stem does not count.
    EXPECT_TRUE(XpFileOperation::IsFileAvailableNoExt((dir / "IMG_0001.JPG").c_str()));
    EXPECT_TRUE(CommonUtil::IsFileAvailableNoExt((dir / "IMG_0001.JPG").c_str()));
    EXPECT_FALSE(XpFileOperation::IsFileAvailableNoExt((dir / "IMG_0002.JPG").c_str()));
    EXPECT_FALSE(CommonUtil::IsFileAvailableNoExt((dir / "IMG_0002").c_str()));
    EXPECT_FALSE(XpFileOperation::IsFileAvailableNoExt((dir / "folder.x").c_str()));  // a folder does not count
    EXPECT_FALSE(CommonUtil::IsFileAvailableNoExt((dir / "folder").c_str()));
}

TEST(CommonUtil, EnumFilesSkipsFoldersAndLibusb) {
    TempDir dir;
    // EnumFiles appends the full paths of files to the vector it is given and keeps what was
    // already there. It skips folders and names starting with lowercase libusb; LIBUSB.so stays
    // because the match is case-sensitive.
    writeFile(dir / "libusb-1.0.0.so", "");
    writeFile(dir / "LIBUSB.so", "");
    writeFile(dir / "dodIz_PTP_IP.so", "");
    fs::create_directories(dir / "folder");
    std::vector<XpString> files{XpString("kept")};
    CommonUtil::EnumFiles(dir.path().c_str(), files);
    std::vector<std::string> names;
    for (const XpString& f : files) names.emplace_back(f.GetBuffer());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{dir / "LIBUSB.so", dir / "dodIz_PTP_IP.so", "kept"}));
    // A missing folder adds nothing, so the vector stays at three.
    CommonUtil::EnumFiles((dir / "missing").c_str(), files);
    EXPECT_EQ(files.size(), 3u);
}

TEST(CommonUtil, FreeDiskOfTheNearestExistingAncestor) {
    TempDir dir;
    const long long here = CommonUtil::GetFreeDisk(dir.path().c_str());
    EXPECT_GT(here, 0);
    // For a path that does not exist, the free space of its nearest existing ancestor is reported;
    // an empty path gives -1.
    const long long deeper = CommonUtil::GetFreeDisk((dir / "no/such").c_str());
    EXPECT_GT(deeper, 0);
    EXPECT_EQ(CommonUtil::GetFreeDisk(""), -1);
}

TEST(CommonUtil, BundleLayout) {
    // An executable inside a Contents/Linux folder maps to the folder two levels above that.
    // Otherwise the bundle path is the executable's own folder, even for a Linux folder with no
    // Contents above it.
    EXPECT_EQ(std::string(CommonUtil::BundlePathForExecutable("/opt/Pictavo/Contents/Linux/pictavo").GetBuffer()),
              "/opt/Pictavo");
    EXPECT_EQ(std::string(CommonUtil::BundlePathForExecutable("/usr/bin/tool").GetBuffer()), "/usr/bin");
    EXPECT_EQ(std::string(CommonUtil::BundlePathForExecutable("/x/Linux/tool").GetBuffer()), "/x/Linux");
    // This test binary is not in a bundle: its own folder.
    EXPECT_EQ(std::string(CommonUtil::GetAppDirPath().GetBuffer()), fs::canonical("/proc/self/exe").parent_path());
}

TEST(CommonUtil, LibrariesLoadLocally) {
    void* handle = nullptr;
    // A library missing under the application folder gives 0x8105 and leaves handle null.
    EXPECT_EQ(CommonUtil::LoadDllUnderAppDir("Contents/Frameworks/VoDederor/missing.so", handle), 0x8105u);
    EXPECT_EQ(handle, nullptr);
    void* libm = CommonUtil::LoadDll("libm.so.6");
    ASSERT_NE(libm, nullptr);
    // FreeDll accepts a null handle, and an empty library name gives null.
    CommonUtil::FreeDll(libm);
    void* none = nullptr;
    CommonUtil::FreeDll(none);  // nothing to close
    EXPECT_EQ(CommonUtil::LoadDll(""), nullptr);
}

TEST(CommonUtil, CurrentThreadName) {
    // GetCurrentThreadId returns the name set by pthread_setname_np, not a number.
    pthread_setname_np(pthread_self(), "xp-test");
    EXPECT_EQ(CommonUtil::GetCurrentThreadId(), "xp-test");
    // OutputDebugString is only called; it has no result to check.
    CommonUtil::OutputDebugString("portability test line");
}
