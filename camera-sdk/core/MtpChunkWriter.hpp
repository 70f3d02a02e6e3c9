#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace DZSDK {

// Writes the pieces of one pulled content to its file on a thread of its
// own, so that the next piece is received while this one goes to disk. One
// piece is in flight at a time: write() waits until the piece before it is
// written, so the caller may refill that buffer once write() returns. Blocks
// of zeros become holes of the file. When no thread can be started, pieces
// are written on the caller's thread.
class MtpChunkWriter {
 public:
  explicit MtpChunkWriter(int fd);
  // Waits for the piece in flight.
  ~MtpChunkWriter();
  MtpChunkWriter(const MtpChunkWriter&) = delete;
  MtpChunkWriter& operator=(const MtpChunkWriter&) = delete;

  // Hands over a piece that stays untouched until the next write() or
  // finish() returns; false once any write has failed.
  bool write(const std::uint8_t* data, std::size_t length);
  // Waits for the piece in flight; false when any write failed.
  bool finish();

  // Writes a piece at the file's offset; zero blocks are skipped with a seek.
  static bool writeWithHoles(int fd, const std::uint8_t* data, std::size_t length);

 private:
  void run();
  void waitIdle(std::unique_lock<std::mutex>& lock);

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  const std::uint8_t* data_ = nullptr;  // the piece in flight, null when idle
  std::size_t length_ = 0;
  bool failed_ = false;
  bool closing_ = false;
  std::thread thread_;
};

}  // namespace DZSDK
