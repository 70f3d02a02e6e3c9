// The transfer thread's piece writer: pieces land in order, zero blocks
// become holes, a failed write is reported, and a buffer is free again once
// the next write has been handed over.

#include "camera-sdk/core/MtpChunkWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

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

}  // namespace
}  // namespace DZSDK
