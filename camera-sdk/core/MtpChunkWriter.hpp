#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

namespace DZSDK {

// Writes the pieces of one pulled content to its file on a thread of its
// own. A piece may be handed over before its bytes are there: the writer
// follows the piece's arrived count and writes each megabyte as it comes, so
// the bytes go to disk while they are still in cache and while the rest of
// the piece is received. Blocks of zeros become holes of the file; the
// blocks are counted from the start of each piece whatever the arrival, so
// the file is the same however its bytes arrived. When no thread can be
// started, pieces are written on the caller's thread once complete.
class MtpChunkWriter {
 public:
  // Blocks of this size that hold only zeros are skipped.
  static constexpr std::size_t kHoleBlock = 64 * 1024;
  // A followed piece is written once this much more of it has arrived.
  static constexpr std::size_t kFollowStep = 1024 * 1024;

  explicit MtpChunkWriter(int fd);
  // Writes what was handed over and complete; drops a piece still arriving.
  ~MtpChunkWriter();
  MtpChunkWriter(const MtpChunkWriter&) = delete;
  MtpChunkWriter& operator=(const MtpChunkWriter&) = delete;

  // Hands over a piece that arrives in data[0, capacity): *arrived counts the
  // bytes there so far and is published with release order by whoever fills
  // the buffer. Waits until the piece before the previous one is written, so
  // the caller may refill the buffer that piece used. false once any write
  // has failed.
  bool follow(const std::uint8_t* data, std::size_t capacity, const std::uint32_t* arrived);
  // The followed piece is complete with `length` bytes; its buffer stays
  // untouched until it is written. false once any write has failed, or when
  // the length contradicts what was already written.
  bool complete(std::size_t length);
  // Hands over a whole piece; waits until every piece before it is written,
  // so the buffer of the previous piece is free once this returns.
  bool write(const std::uint8_t* data, std::size_t length);
  // Gives up the pieces not yet written (the file is going away); a write
  // under way ends first.
  void drop();
  // Waits until every complete piece is written; false when any write failed.
  bool finish();
  // Bytes of the file done so far (holes included), for observers.
  std::uint64_t writtenBytes() const { return written_.load(std::memory_order_acquire); }

  // Writes a piece at the file's offset; zero blocks are skipped with a seek.
  static bool writeWithHoles(int fd, const std::uint8_t* data, std::size_t length);

 private:
  struct Piece {
    const std::uint8_t* data = nullptr;
    std::size_t capacity = 0;
    const std::uint32_t* arrived = nullptr;  // null once complete
    std::size_t length = 0;                  // final length once complete
    std::size_t done = 0;                    // bytes of it written
  };

  void run();
  // Bytes of the head piece that may be written now (under the lock).
  std::size_t readyOf(const Piece& piece) const;
  // Whether the newest piece handed over is still arriving (under the lock).
  bool lastPieceArriving() const;
  void waitUntilAtMost(std::unique_lock<std::mutex>& lock, std::size_t pending);
  void push(const std::uint8_t* data, std::size_t capacity, const std::uint32_t* arrived, std::size_t length);
  void dropLocked();

  int fd_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Piece pieces_[2];  // in order from head_; at most two in flight
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  std::uint64_t generation_ = 0;  // counts drops, so a write under way knows
  bool writing_ = false;
  bool failed_ = false;
  bool closing_ = false;
  std::atomic<std::uint64_t> written_{0};
  std::thread thread_;
};

}  // namespace DZSDK
