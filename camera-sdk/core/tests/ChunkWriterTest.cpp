// The transfer thread's piece writer: pieces land in order, zero blocks
// become holes, a failed write is reported, a buffer is free again once
// the next write has been handed over, and a piece is written while it is
// still arriving, to the same file however its bytes arrive.

#include "camera-sdk/core/MtpChunkWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "camera-sdk/core/tests/ScriptedCamera.hpp"

namespace DZSDK {
namespace {

class ChunkWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("chunk-writer-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    path_ = folder_ / "piece.bin";
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::vector<std::uint8_t> readBack() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path folder_;
  std::filesystem::path path_;
};

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kBlock = MtpChunkWriter::kHoleBlock;

// Where a file holds data: (start, end) of each data region between holes.
std::vector<std::pair<off_t, off_t>> dataRegions(const std::filesystem::path& path) {
  std::vector<std::pair<off_t, off_t>> regions;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return regions;
  for (off_t at = 0;;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) break;
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole <= data) break;
    regions.emplace_back(data, hole);
    at = hole;
  }
  ::close(fd);
  return regions;
}

// Pieces of a pulled content with runs of zeros: one across the megabyte a
// follower first writes, one across a piece boundary, one that is exactly a
// block, and zeros at the very end (which the caller's truncate sizes).
struct ZeroRunContent {
  static constexpr std::size_t kPiece = 3 * kMiB;
  std::vector<std::uint8_t> bytes;
  std::vector<std::size_t> pieceLengths{kPiece, kPiece, kMiB + 700001};

  ZeroRunContent() {
    std::size_t total = 0;
    for (std::size_t length : pieceLengths) total += length;
    bytes.resize(total);
    for (std::size_t i = 0; i < total; ++i) bytes[i] = static_cast<std::uint8_t>(i % 253 + 1);
    const auto zero = [&](std::size_t from, std::size_t to) {
      std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.begin() + static_cast<std::ptrdiff_t>(to), 0);
    };
    zero(kMiB - 100, kMiB + 200 * 1024);
    zero(kPiece - 300 * 1024, kPiece + 300 * 1024);
    zero(kPiece + kMiB, kPiece + kMiB + kBlock);
    zero(total - 200 * 1024, total);
  }
};

// How a piece arrives: the counts published one after the other; waiting,
// each step is seen written before the next bytes come.
struct ArrivalCase {
  std::string name;
  std::size_t step;  // 0: the whole piece at once
  bool waitForEachStep;
};

TEST_F(ChunkWriterTest, PiecesLandInOrderWithZeroBlocksAsHoles) {
  constexpr std::size_t kPiece = 512 * 1024;
  std::vector<std::uint8_t> expected;
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  {
    // Two buffers refilled in turn, as the transfer thread does.
    std::vector<std::uint8_t> buffers[2] = {std::vector<std::uint8_t>(kPiece), std::vector<std::uint8_t>(kPiece)};
    MtpChunkWriter writer(fd);
    for (int piece = 0; piece < 6; ++piece) {
      auto& buffer = buffers[piece % 2];
      for (std::size_t i = 0; i < kPiece; ++i) buffer[i] = static_cast<std::uint8_t>(piece * 31 + i % 251 + 1);
      // Pieces 2 and 3 hold a long run of zeros, across their boundary.
      if (piece == 2) std::fill(buffer.begin() + kPiece / 2, buffer.end(), 0);
      if (piece == 3) std::fill(buffer.begin(), buffer.begin() + kPiece / 2, 0);
      expected.insert(expected.end(), buffer.begin(), buffer.end());
      ASSERT_TRUE(writer.write(buffer.data(), buffer.size()));
    }
    ASSERT_TRUE(writer.finish());
  }
  ASSERT_EQ(::close(fd), 0);
  EXPECT_EQ(readBack(), expected);
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, expected.size() - kPiece / 2) << "the zero run is a hole";
}

TEST_F(ChunkWriterTest, TrailingZerosNeedTheCallersTruncate) {
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::vector<std::uint8_t> piece(256 * 1024, 0);
  piece[0] = 7;
  {
    MtpChunkWriter writer(fd);
    ASSERT_TRUE(writer.write(piece.data(), piece.size()));
    ASSERT_TRUE(writer.finish());
  }
  // The last blocks were skipped, so the file is short until the size is set.
  EXPECT_LT(std::filesystem::file_size(path_), piece.size());
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(piece.size())), 0);
  ::close(fd);
  EXPECT_EQ(readBack(), piece);
}

TEST_F(ChunkWriterTest, AFailedWriteIsReportedByTheNextCallAndByFinish) {
  // A descriptor open for reading only: every write fails.
  { std::ofstream(path_) << "x"; }
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  std::vector<std::uint8_t> piece(4096, 1);
  {
    MtpChunkWriter writer(fd);
    writer.write(piece.data(), piece.size());  // may be accepted before the write is tried
    EXPECT_FALSE(writer.finish());
    EXPECT_FALSE(writer.write(piece.data(), piece.size()));
  }
  ::close(fd);
}

TEST_F(ChunkWriterTest, ArrivingPiecesMakeTheSameFileAsWholeOnes) {
  const ZeroRunContent content;
  // The reference: every piece written whole, as before any follower.
  const std::filesystem::path reference = folder_ / "reference.bin";
  {
    const int fd = ::open(reference.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::size_t at = 0;
    for (std::size_t length : content.pieceLengths) {
      ASSERT_TRUE(MtpChunkWriter::writeWithHoles(fd, content.bytes.data() + at, length));
      at += length;
    }
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(at)), 0);
    ::close(fd);
  }
  const auto referenceRegions = dataRegions(reference);
  ASSERT_GE(referenceRegions.size(), 3u) << "the zero runs are holes";

  const std::vector<ArrivalCase> cases = {
      {"whole pieces", 0, false},
      {"a megabyte and a bit, each seen written", kMiB + kBlock + 13, true},
      {"uneven small steps", 100003, false},
      {"one byte past each block", kBlock + 1, false},
  };
  for (const ArrivalCase& arrival : cases) {
    SCOPED_TRACE(arrival.name);
    std::filesystem::remove(path_);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    {
      std::vector<std::uint8_t> buffers[2] = {std::vector<std::uint8_t>(ZeroRunContent::kPiece),
                                              std::vector<std::uint8_t>(ZeroRunContent::kPiece)};
      alignas(std::atomic_ref<std::uint32_t>::required_alignment) std::uint32_t arrived = 0;
      std::atomic_ref<std::uint32_t> count(arrived);
      MtpChunkWriter writer(fd);
      std::size_t start = 0;
      for (std::size_t piece = 0; piece < content.pieceLengths.size(); ++piece) {
        const std::size_t length = content.pieceLengths[piece];
        std::uint8_t* buffer = buffers[piece % 2].data();
        ASSERT_TRUE(writer.follow(buffer, ZeroRunContent::kPiece, &arrived));
        std::fill(buffer, buffer + ZeroRunContent::kPiece, 0xEE);  // stale bytes of an older piece
        for (std::size_t at = 0; at < length;) {
          const std::size_t next = arrival.step == 0 ? length : std::min(length, at + arrival.step);
          std::copy(content.bytes.begin() + static_cast<std::ptrdiff_t>(start + at),
                    content.bytes.begin() + static_cast<std::ptrdiff_t>(start + next), buffer + at);
          count.store(static_cast<std::uint32_t>(next), std::memory_order_release);
          at = next;
          if (arrival.waitForEachStep && at < length) {
            const std::uint64_t due = start + at / kBlock * kBlock;
            ASSERT_TRUE(dzsdk_test::eventually([&] { return writer.writtenBytes() == due; }))
                << "piece " << piece << " at " << at << ": " << writer.writtenBytes() << " written";
          }
        }
        ASSERT_TRUE(writer.complete(length));
        count.store(0, std::memory_order_relaxed);
        start += length;
      }
      ASSERT_TRUE(writer.finish());
      EXPECT_EQ(writer.writtenBytes(), content.bytes.size());
    }
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(content.bytes.size())), 0);
    ASSERT_EQ(::close(fd), 0);
    EXPECT_TRUE(readBack() == content.bytes);
    EXPECT_EQ(dataRegions(path_), referenceRegions);
  }
}

// A piece that will never be complete (the read failed, the pull was
// cancelled): the writer lets it go however it is ended, never waits for
// bytes that do not come, and writes nothing of it after being told.
TEST_F(ChunkWriterTest, APieceStillArrivingIsLetGo) {
  enum class End { Drop, Finish, Destroy, ShorterThanWritten };
  const std::vector<std::pair<std::string, End>> cases = {{"dropped", End::Drop},
                                                          {"finished", End::Finish},
                                                          {"destroyed", End::Destroy},
                                                          {"completed shorter than written", End::ShorterThanWritten}};
  for (const auto& [name, end] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove(path_);
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> buffer(4 * kMiB, 0x5A);
    alignas(std::atomic_ref<std::uint32_t>::required_alignment) std::uint32_t arrived = 0;
    {
      MtpChunkWriter writer(fd);
      ASSERT_TRUE(writer.follow(buffer.data(), buffer.size(), &arrived));
      std::atomic_ref<std::uint32_t>(arrived).store(2 * kMiB, std::memory_order_release);
      ASSERT_TRUE(dzsdk_test::eventually([&] { return writer.writtenBytes() == 2 * kMiB; }));
      switch (end) {
        case End::Drop:
          writer.drop();
          EXPECT_TRUE(writer.finish());
          EXPECT_FALSE(writer.complete(4 * kMiB)) << "nothing is left to complete";
          break;
        case End::Finish:
          EXPECT_FALSE(writer.finish());
          break;
        case End::Destroy:
          break;
        case End::ShorterThanWritten:
          EXPECT_FALSE(writer.complete(kMiB));
          EXPECT_FALSE(writer.finish());
          EXPECT_FALSE(writer.follow(buffer.data(), buffer.size(), &arrived));
          break;
      }
      // More arrives once the piece was let go: nobody writes it any more.
      if (end != End::Destroy) std::atomic_ref<std::uint32_t>(arrived).store(4 * kMiB, std::memory_order_release);
    }
    ::close(fd);
    EXPECT_EQ(std::filesystem::file_size(path_), 2 * kMiB);
  }
}

}  // namespace
}  // namespace DZSDK
