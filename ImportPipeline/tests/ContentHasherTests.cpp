// The content hash agrees with the system's sha256sum, in bounded memory.

#include "ImportPipeline/ContentHasher.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <fstream>

namespace tavo::testing {

namespace {

// sha256sum's digest of the file, or empty when the tool is missing.
std::string referenceDigest(const fs::path& file) {
    // The path is put inside single quotes and stderr is discarded, so a missing tool leaves the
    // pipe empty.
    const std::string command = "sha256sum '" + file.string() + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return {};
    std::array<char, 65> digest{};
    // sha256sum prints the 64 hex digits first; a short read, as from a missing tool, gives an
    // empty result, which the tests treat as a skip.
    if (std::fread(digest.data(), 1, 64, pipe.get()) != 64) return {};
    return std::string(digest.data(), 64);
}

void writePattern(const fs::path& file, std::size_t bytes) {
    std::ofstream out(file, std::ios::binary);
    // The byte depends on both i and i / 977, so chunk-sized blocks differ from each other and a
    // misplaced chunk changes the digest.
    for (std::size_t i = 0; i < bytes; ++i) out.put(static_cast<char>((i * 131 + i / 977) & 0xFF));
}

long peakResidentKiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the process's peak resident size in KiB on Linux; being a peak, it never goes
    // down.
    return usage.ru_maxrss;
}

}  // namespace

TEST(ContentHasherTest, MatchesSha256sumAroundTheChunkSize) {
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::size_t bytes;
    };
    // Sizes sit at and around ContentHasher::chunkSize: empty, a single byte, exactly one chunk,
    // one byte past it, and a final chunk that is 7 bytes short.
    const Case cases[] = {{"empty", 0}, {"one", 1}, {"chunk", ContentHasher::chunkSize},
                          {"chunk-plus-one", ContentHasher::chunkSize + 1}, {"three-chunks", 3 * ContentHasher::chunkSize - 7}};
    for (const Case& c : cases) {
        const fs::path file = folder.path() / c.name;
        writePattern(file, c.bytes);
        const std::string expected = referenceDigest(file);
        if (expected.empty()) GTEST_SKIP() << "sha256sum is not available";
        EXPECT_EQ(ContentHasher::sha256(file), expected) << c.name;
    }
    EXPECT_EQ(ContentHasher::sha256(folder.path() / "empty"),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(ContentHasherTest, MultiGigabyteSparseFileHashesInFlatMemory) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "sparse.mp4";
    // 2 shifted by 30 is 2,147,483,648, so the size is 2,147,495,993 bytes.
    const std::uintmax_t size = (std::uintmax_t{2} << 30) + 12'345;  // a little over 2 GiB
    {
        std::ofstream out(file, std::ios::binary);
        out << "head";
    }
    std::error_code error;
    // Extending the file fills it with zeros, which many file systems store without allocating
    // blocks; where that fails the test is skipped.
    fs::resize_file(file, size, error);
    if (error) GTEST_SKIP() << "cannot make a sparse file here: " << error.message();
    {
        std::fstream tail(file, std::ios::binary | std::ios::in | std::ios::out);
        // Writing 4 bytes at size - 4 ends exactly at size, so the length stays the same.
        tail.seekp(static_cast<std::streamoff>(size - 4));
        tail << "tail";
    }
    const std::string expected = referenceDigest(file);
    if (expected.empty()) GTEST_SKIP() << "sha256sum is not available";

    const long before = peakResidentKiB();
    EXPECT_EQ(ContentHasher::sha256(file), expected);
    // One 1 MiB chunk at a time: the peak grows by far less than the file.
    EXPECT_LT(peakResidentKiB() - before, 64 * 1024);
}

TEST(ContentHasherTest, OpenAndReadErrorsReachTheCaller) {
    TemporaryFolder folder;
    try {
        ContentHasher::sha256(folder.path() / "missing.jpg");
        FAIL() << "hashed a missing file";
    } catch (const fs::filesystem_error& error) {
        // The error_code compares against the portable errc condition, so the platform's errno
        // value need not be spelled out.
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1(), folder.path() / "missing.jpg");
    }
    try {
        ContentHasher::sha256(folder.path());  // a folder opens but cannot be read
        FAIL() << "hashed a folder";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::is_a_directory);
    }
}

}  // namespace tavo::testing
