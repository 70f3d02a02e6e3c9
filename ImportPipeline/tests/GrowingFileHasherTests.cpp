// Hashing a staged file while it is written: the digest is the file's own
// SHA-256 whenever one is given, and nothing is given for a file that is not
// the one followed.

#include "ImportPipeline/GrowingFileHasher.hpp"

#include "ImportPipeline/ContentHasher.hpp"
#include "ImportPipeline/tests/PipelineTestSupport.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <thread>

namespace tavo::testing {

namespace {

std::vector<std::uint8_t> piece(std::size_t n, int seed) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 17 + i * 13 + i / 1009);
    return bytes;
}

// Writes a file the way the SDK core does: front to back in pieces, a run of
// zeros skipped as a hole, the trailing zeros made by setting the size.
void writeLikeTheCore(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 24; ++i) {
        const auto bytes = piece(300'000 + i, i);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (i == 10) {
            ASSERT_GE(::lseek(fd, 128 * 1024, SEEK_CUR), 0);
        }
        std::this_thread::yield();
    }
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    ASSERT_EQ(::ftruncate(fd, end + 70'000), 0);
    ::close(fd);
}

}  // namespace

TEST(GrowingFileHasher, FollowsAFileWrittenWhileItWaitsAndGivesItsDigest) {
    TemporaryFolder folder;
    const fs::path file = folder.path() / "DSC00001.ARW";
    GrowingFileHasher hasher(file);  // before the file exists, as for a download
    std::thread writer([&] { writeLikeTheCore(file); });
    writer.join();
    const auto digest = hasher.finish(file);
    ASSERT_TRUE(digest.has_value());
    EXPECT_EQ(*digest, ContentHasher::sha256(file));
}

TEST(GrowingFileHasher, GivesNothingForAFileItDidNotFollow) {
    const struct {
        const char* what;
        std::function<fs::path(const fs::path& folder)> download;  // answers the completed file
    } cases[] = {
        {"the file never appeared", [](const fs::path& folder) {
             std::ofstream(folder / "elsewhere.bin") << "bytes";
             return folder / "elsewhere.bin";
         }},
        {"the download took another name", [](const fs::path& folder) {
             std::ofstream(folder / "DSC00001.ARW") << "an older file";
             writeLikeTheCore(folder / "DSC00001(1).ARW");
             return folder / "DSC00001(1).ARW";
         }},
        {"the followed file was replaced", [](const fs::path& folder) {
             writeLikeTheCore(folder / "DSC00001.ARW");
             writeLikeTheCore(folder / "other.tmp");
             fs::rename(folder / "other.tmp", folder / "DSC00001.ARW");
             return folder / "DSC00001.ARW";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        GrowingFileHasher hasher(folder.path() / "DSC00001.ARW");
        const fs::path completed = c.download(folder.path());
        EXPECT_EQ(hasher.finish(completed), std::nullopt);
    }
}

TEST(GrowingFileHasher, NeverGivesADigestOtherThanTheFinalFiles) {
    // A file cut shorter after it was (perhaps) partly hashed: either no
    // answer, or the digest of what the file finally holds.
    TemporaryFolder folder;
    const fs::path file = folder.path() / "clip.MP4";
    GrowingFileHasher hasher(file);
    writeLikeTheCore(file);
    fs::resize_file(file, 1000);
    const auto digest = hasher.finish(file);
    if (digest) {
        EXPECT_EQ(*digest, ContentHasher::sha256(file));
    }
}

}  // namespace tavo::testing
