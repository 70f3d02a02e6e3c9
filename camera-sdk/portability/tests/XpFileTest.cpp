/*
 * Checks XpFile, XpMemoryFile and XpDir against real files in a TempDir and pins their result
 * codes. The open mode is 1 for reading, 2 for writing (which creates a missing file) and 3 for
 * reading and writing while keeping existing contents. A share value of 0 takes an exclusive
 * advisory lock. Memory files grow in 64 KiB steps and move off a borrowed block before resizing
 * it. XpDir lists one folder level with optional name filters.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "camera-sdk/portability/XpDir.hpp"
#include "camera-sdk/portability/XpFile.hpp"
#include "camera-sdk/portability/XpMemoryFile.hpp"
#include "camera-sdk/portability/XpPathUtil.hpp"
#include "camera-sdk/portability/tests/TempDir.hpp"

namespace fs = std::filesystem;

namespace {

void writeFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(XpFile, OpenAndCloseResultCodes) {
    TempDir dir;
    XpFile file(XpString((dir / "f").c_str()));
    EXPECT_EQ(file.Open(2, 2), 0u);
    // Opening a file that is already open gives 0x8107; closing one that is already closed gives
    // 0x810E.
    EXPECT_EQ(file.Open(2, 2), 0x8107u);
    EXPECT_EQ(file.Close(), 0u);
    EXPECT_EQ(file.Close(), 0x810Eu);

    // Opening a missing file for reading gives 0x8105 and writing under a missing parent gives
    // 0x8111. Mode 0 gives 0x8102, and a folder gives 0x8101.
    EXPECT_EQ(XpFile(XpString((dir / "missing").c_str())).Open(1, 2), 0x8105u);
    EXPECT_EQ(XpFile(XpString((dir / "no/such/f").c_str())).Open(2, 2), 0x8111u);
    EXPECT_EQ(XpFile(XpString((dir / "f").c_str())).Open(0, 2), 0x8102u);
    EXPECT_EQ(XpFile(XpString(dir.path().c_str())).Open(2, 2), 0x8101u);  // a folder
}

TEST(XpFile, ReadWriteOpenCreatesOrKeeps) {
    TempDir dir;
    {
        XpFile file(XpString((dir / "new").c_str()));
        // Mode 3 creates an empty file when none exists.
        EXPECT_EQ(file.Open(3, 2), 0u);
        EXPECT_EQ(file.GetSize(), 0);
    }
    EXPECT_TRUE(fs::exists(dir / "new"));
    writeFile(dir / "old", "keep me");
    XpFile file(XpString((dir / "old").c_str()));
    ASSERT_EQ(file.Open(3, 2), 0u);
    EXPECT_EQ(file.GetSize(), 7);
    char head[4] = {};
    EXPECT_EQ(file.Read(head, 4, nullptr), 0u);
    EXPECT_EQ(std::string(head, 4), "keep");
    // The write lands at position 4, right after the read, replacing the space: "keep me" becomes
    // "keep!me".
    EXPECT_EQ(file.Write("!", 1, nullptr), 0u);  // a write right after a read
    EXPECT_EQ(file.Close(), 0u);
    EXPECT_EQ(readFile(dir / "old"), "keep!me");
}

TEST(XpFile, ShortReadsAndBadArguments) {
    TempDir dir;
    writeFile(dir / "sixty", std::string(60, 's'));
    XpFile file(XpString((dir / "sixty").c_str()));
    char buffer[100];
    long long done = -1;
    // Read on a file not yet open gives 0x8101; a zero length or a null buffer gives 0x8102.
    EXPECT_EQ(file.Read(buffer, 10, &done), 0x8101u);  // not open
    ASSERT_EQ(file.Open(1, 2), 0u);
    EXPECT_EQ(file.Read(buffer, 0, &done), 0x8102u);
    EXPECT_EQ(file.Read(nullptr, 10, &done), 0x8102u);
    // A short read gives 0x8103 with the count actually read, here all 60 bytes. At the end it
    // gives 0x8103 with a count of 0.
    EXPECT_EQ(file.Read(buffer, 100, &done), 0x8103u);
    EXPECT_EQ(done, 60);
    EXPECT_EQ(file.Read(buffer, 1, &done), 0x8103u);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(file.Seek(10, XpAbstractFile::begin), 0u);
    EXPECT_EQ(file.GetCurrentPosition(), 10);
    // Seeking -5 from the end of 60 bytes gives 55.
    EXPECT_EQ(file.Seek(-5, XpAbstractFile::end), 0u);
    EXPECT_EQ(file.GetCurrentPosition(), 55);
    EXPECT_EQ(file.GetSize(), 60);
    EXPECT_EQ(file.GetCurrentPosition(), 55);  // measuring kept the position
    // A seek to before the start fails.
    EXPECT_NE(file.Seek(-100, XpAbstractFile::begin), 0u);
    EXPECT_EQ(file.Write("x", 1, &done), 0x8108u);  // opened for reading only
    file.Close();
    // After Close the position reads as -1, and Seek and Flush give 0x8101.
    EXPECT_EQ(file.GetCurrentPosition(), -1);
    EXPECT_EQ(file.Seek(0, XpAbstractFile::begin), 0x8101u);
    EXPECT_EQ(file.Flush(), 0x8101u);
}

TEST(XpFile, SizesAndDates) {
    TempDir dir;
    // GetSize of a missing file, or the static form with null, gives -1.
    EXPECT_EQ(XpFile(XpString((dir / "missing").c_str())).GetSize(), -1);
    EXPECT_EQ(XpFile::GetSize(nullptr), -1);
    writeFile(dir / "f", "12345");
    XpFile file(XpString((dir / "f").c_str()));
    EXPECT_EQ(file.GetSize(), 5);
    // SetSize works on a closed file through its path, here cutting 12345 to 12.
    EXPECT_EQ(file.SetSize(2), 0u);
    EXPECT_EQ(readFile(dir / "f"), "12");
    EXPECT_TRUE(file.GetLastModifiedDateTime().IsValid());
    XpDateTime created;
    EXPECT_EQ(XpFile::GetRealFileCreationTime((dir / "f").c_str(), created), 0u);
    EXPECT_TRUE(created.IsValid());
    EXPECT_EQ(XpFile::GetRealFileCreationTime((dir / "missing").c_str(), created), 0x8105u);
    // SetDateTime gives 0x8116; GetDateTime of a missing file gives 0x8105.
    EXPECT_EQ(file.SetDateTime(&created, nullptr, nullptr), 0x8116u);
    EXPECT_EQ(std::string(file.GetVisibleName().GetBuffer()), "f");
    EXPECT_EQ(XpFile(XpString((dir / "missing").c_str())).GetDateTime(&created, nullptr, nullptr), 0x8105u);
}

TEST(XpFile, EndianIntegers) {
    TempDir dir;
    // Byte order 1 reads big-endian and order 2 little-endian. So 12 34 reads as 0x1234, and 12 34
    // 56 78 read little-endian is 0x78563412.
    writeFile(dir / "be", std::string("\x12\x34\x12\x34\x56\x78", 6));
    XpFile file(XpString((dir / "be").c_str()));
    ASSERT_EQ(file.Open(1, 2), 0u);
    std::uint16_t v16 = 0;
    EXPECT_EQ(file.ReadInt(v16, 1), 0u);
    EXPECT_EQ(v16, 0x1234);
    std::uint32_t v32 = 0;
    EXPECT_EQ(file.ReadInt(v32, 2), 0u);
    EXPECT_EQ(v32, 0x78563412u);
    // An unknown byte order value gives 0x8000.
    EXPECT_EQ(file.SetFileEndian(9), 0x8000u);
    file.Close();

    // The file is built with byte order 1. Its int32 written with order 3 comes out 01 02 03 04,
    // and the single byte after it is the same in either order.
    XpFile out(XpString((dir / "out").c_str()), 1);
    ASSERT_EQ(out.Open(2, 2), 0u);
    EXPECT_EQ(out.WriteInt(std::int32_t{0x01020304}, 3), 0u);  // 3 keeps big-endian
    EXPECT_EQ(out.WriteInt(std::uint8_t{0xAB}, 2), 0u);
    out.Close();
    EXPECT_EQ(readFile(dir / "out"), std::string("\x01\x02\x03\x04\xAB", 5));
}

TEST(XpFile, ExclusiveShareTakesAnAdvisoryLock) {
    TempDir dir;
    XpFile file(XpString((dir / "locked").c_str()));
    ASSERT_EQ(file.Open(2, 0), 0u);
    const int fd = ::open((dir / "locked").c_str(), O_RDONLY);
    // flock locks belong to each open file description, so a second open() conflicts even in the
    // same process. The nonblocking exclusive lock fails while XpFile holds its lock and succeeds
    // once Close releases it.
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), -1);
    file.Close();
    EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
}

TEST(XpMemoryFile, GrowsIn64KiBSteps) {
    // ceilMemSize rounds up to the next multiple of 65536 strictly above the size: 0 and 65535
    // give 65536, while exactly 65536 gives 131072.
    EXPECT_EQ(XpMemoryFile::ceilMemSize(0), 65536);
    EXPECT_EQ(XpMemoryFile::ceilMemSize(65535), 65536);
    EXPECT_EQ(XpMemoryFile::ceilMemSize(65536), 131072);
    XpMemoryFile one;
    EXPECT_EQ(one.Write("x", 1, nullptr), 0u);
    EXPECT_EQ(one.GetCapacity(), 65536);
    XpMemoryFile full;
    const std::string block(65536, 'b');
    // By that rule, writing exactly 65536 bytes needs a capacity of 131072.
    EXPECT_EQ(full.Write(block.data(), 65536, nullptr), 0u);
    EXPECT_EQ(full.GetCapacity(), 131072);
    EXPECT_EQ(full.GetSize(), 65536);
}

TEST(XpMemoryFile, ReadWriteSeek) {
    XpMemoryFile file;
    ASSERT_EQ(file.Write("hello world", 11, nullptr), 0u);
    EXPECT_EQ(file.Seek(6, XpAbstractFile::begin), 0u);
    char buffer[16] = {};
    long long done = 0;
    // Unlike XpFile, a short read here returns 0: 5 of 16 bytes from position 6. Only a read at
    // the very end gives 0x8103, with a count of 0.
    EXPECT_EQ(file.Read(buffer, 16, &done), 0u);
    EXPECT_EQ(done, 5);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(file.Read(buffer, 1, &done), 0x8103u);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(file.Seek(-5, XpAbstractFile::end), 0u);
    EXPECT_EQ(file.GetCurrentPosition(), 6);
    // A seek that would go before the start, or overflow, gives 0x8102 and leaves the position at
    // 6.
    EXPECT_EQ(file.Seek(-7, XpAbstractFile::current), 0x8102u);  // before the start
    EXPECT_EQ(file.GetCurrentPosition(), 6);
    EXPECT_EQ(file.Seek(INT64_MAX, XpAbstractFile::current), 0x8102u);
    // Past the end: the gap reads as zeros.
    EXPECT_EQ(file.Seek(20, XpAbstractFile::begin), 0u);
    // The size becomes 20 + 1 = 21, and positions 11 to 19 form the 9-byte gap.
    EXPECT_EQ(file.Write("!", 1, nullptr), 0u);
    EXPECT_EQ(file.GetSize(), 21);
    file.Seek(11, XpAbstractFile::begin);
    char gap[9];
    file.Read(gap, 9, nullptr);
    EXPECT_EQ(std::string(gap, 9), std::string(9, '\0'));
    // SetSize below the position pulls the position back to the new end, 5.
    EXPECT_EQ(file.SetSize(5), 0u);
    EXPECT_EQ(file.GetCurrentPosition(), 5);
    EXPECT_EQ(file.Open(2, 2), 0u);  // writing empties it
    EXPECT_EQ(file.GetSize(), 0);
    // SetSize on a fresh default memory file gives 0x8101.
    EXPECT_EQ(XpMemoryFile().SetSize(4), 0x8101u);
}

TEST(XpMemoryFile, NeverResizesABorrowedBlock) {
    char borrowed[8] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    // false marks the block as borrowed. Growing past it copies the contents into a block of the
    // file's own and leaves the caller's eight bytes unchanged.
    XpMemoryFile file(borrowed, 8, false);
    file.Seek(0, XpAbstractFile::end);
    ASSERT_EQ(file.Write("more", 4, nullptr), 0u);  // grows into a block of its own
    EXPECT_NE(file.GetBuffer(), static_cast<void*>(borrowed));
    EXPECT_EQ(std::memcmp(file.GetBuffer(), "abcdefghmore", 12), 0);
    EXPECT_EQ(std::string(borrowed, 8), "abcdefgh");
    EXPECT_EQ(file.Detach(), nullptr);  // now owned, so freed here

    XpMemoryFile again(borrowed, 8, false);
    // Detach on a block that is still borrowed hands back the caller's pointer and leaves the file
    // empty.
    EXPECT_EQ(again.Detach(), static_cast<void*>(borrowed));
    EXPECT_EQ(again.GetSize(), 0);

    void* owned = std::malloc(4);
    std::memcpy(owned, "abcd", 4);
    // true hands the malloc block over to the file, so the file may grow it.
    XpMemoryFile adopted(owned, 4, true);
    adopted.Seek(0, XpAbstractFile::end);
    EXPECT_EQ(adopted.Write("ef", 2, nullptr), 0u);
    EXPECT_EQ(std::memcmp(adopted.GetBuffer(), "abcdef", 6), 0);

    XpMemoryFile shrunk(borrowed, 8, false);
    // Shrinking keeps the borrowed block. Growing past it moves the data to an owned block with
    // the new bytes zeroed: abcd followed by six zeros.
    EXPECT_EQ(shrunk.SetSize(4), 0u);
    EXPECT_EQ(shrunk.GetBuffer(), static_cast<void*>(borrowed));
    EXPECT_EQ(shrunk.SetSize(10), 0u);
    EXPECT_NE(shrunk.GetBuffer(), static_cast<void*>(borrowed));
    EXPECT_EQ(std::memcmp(shrunk.GetBuffer(), "abcd\0\0\0\0\0\0", 10), 0);
}

TEST(XpMemoryFile, EndianAndName) {
    // The file is built with byte order 1. WriteInt with order 3 writes 12 34, and ReadInt with
    // order 1 reads it back as 0x1234.
    XpMemoryFile file(1);
    EXPECT_EQ(file.WriteInt(std::uint16_t{0x1234}, 3), 0u);
    EXPECT_EQ(std::memcmp(file.GetBuffer(), "\x12\x34", 2), 0);
    file.Seek(0, XpAbstractFile::begin);
    std::int16_t back = 0;
    EXPECT_EQ(file.ReadInt(back, 1), 0u);
    EXPECT_EQ(back, 0x1234);
    // The visible name begins with "Memory File(". A memory file is not read-only and has a valid
    // creation date.
    EXPECT_EQ(std::string(file.GetVisibleName().GetBuffer()).rfind("Memory File(", 0), 0u);
    EXPECT_FALSE(file.IsReadOnly());
    EXPECT_TRUE(file.GetCreationDateTime().IsValid());
}

TEST(XpDir, EnumeratesOneLevelWithPatterns) {
    TempDir dir;
    writeFile(dir / "A.ARW", "12");
    writeFile(dir / "B.ARW", "345");
    writeFile(dir / "C.JPG", "6");
    writeFile(dir / "D.arw", "7");
    fs::create_directories(dir / "sub.ARW");
    writeFile(dir / "sub.ARW/E.ARW", "89");

    XpDir folder(XpString(dir.path().c_str()));
    // Only A.ARW and B.ARW match. The suffix match is case-sensitive, which drops D.arw, and
    // sub.ARW is a folder. E.ARW lies one level down, and enumeration does not go there.
    ASSERT_EQ(folder.StartEnum(XpAbstractDir::EnumFiles | XpAbstractDir::MatchSuffix, ".ARW"), 0u);
    std::set<std::string> names;
    while (XpSharedPtr<XpAbstractFSObj> entry = folder.EnumNext()) {
        EXPECT_TRUE(entry->IsFile());
        names.insert(XpPathUtil::GetFileFullName(entry->GetIdentifier()).GetBuffer());
    }
    EXPECT_EQ(names, (std::set<std::string>{"A.ARW", "B.ARW"}));
    EXPECT_EQ(folder.FinishEnum(), 0u);
    // A second FinishEnum with no enumeration running gives 0x8101.
    EXPECT_EQ(folder.FinishEnum(), 0x8101u);

    // EnumDirs with an empty pattern yields the one folder, then a null pointer.
    ASSERT_EQ(folder.StartEnum(XpAbstractDir::EnumDirs, ""), 0u);
    XpSharedPtr<XpAbstractFSObj> sub = folder.EnumNext();
    ASSERT_TRUE(sub);
    EXPECT_TRUE(sub->IsDir());
    EXPECT_FALSE(folder.EnumNext());
    folder.FinishEnum();

    ASSERT_EQ(folder.StartEnum(XpAbstractDir::EnumAll | XpAbstractDir::MatchPrefix, "C"), 0u);
    ASSERT_TRUE(folder.EnumNext());
    EXPECT_FALSE(folder.EnumNext());
    // StartEnum is called again without a FinishEnum after the prefix search, and the new search
    // still succeeds.
    ASSERT_EQ(folder.StartEnum(XpAbstractDir::EnumAll | XpAbstractDir::MatchEquals, "D.arw"), 0u);
    EXPECT_TRUE(folder.EnumNext());
    folder.FinishEnum();

    // Without recursion the count is the five top entries, four files and sub.ARW; with recursion
    // E.ARW makes six. GetSize totals file bytes through all levels: 2 + 3 + 1 + 1 + 2 = 9.
    EXPECT_EQ(folder.GetCountOfObjects(false), 5);
    EXPECT_EQ(folder.GetCountOfObjects(true), 6);
    EXPECT_EQ(folder.GetSize(), 9);
    // A missing folder gives 0x8401 from StartEnum and -1 from GetSize.
    EXPECT_EQ(XpDir(XpString((dir / "missing").c_str())).StartEnum(3, ""), 0x8401u);
    EXPECT_EQ(XpDir(XpString((dir / "missing").c_str())).GetSize(), -1);
}
