#include "camera-sdk/core/MtpChunkWriter.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

namespace DZSDK {

namespace {

// Nothing signals the writer when bytes arrive (the plug-in only keeps a
// count), so a piece still arriving is looked at again after this long, or
// at once when it completes or is dropped.
constexpr std::chrono::milliseconds kChunkWriterFollowPoll{1};

bool chunkIsAllZero(const std::uint8_t* data, std::size_t length) {
  static const std::uint8_t zeros[MtpChunkWriter::kHoleBlock] = {};
  return std::memcmp(data, zeros, length) == 0;
}

}  // namespace

bool MtpChunkWriter::writeWithHoles(int fd, const std::uint8_t* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const std::size_t block = std::min(kHoleBlock, length - done);
    if (chunkIsAllZero(data + done, block)) {
      if (lseek(fd, static_cast<off_t>(block), SEEK_CUR) < 0) return false;
      done += block;
      continue;
    }
    // Runs of data blocks go out in one call.
    std::size_t run = block;
    while (done + run < length) {
      const std::size_t next = std::min(kHoleBlock, length - done - run);
      if (chunkIsAllZero(data + done + run, next)) break;
      run += next;
    }
    std::size_t written = 0;
    while (written < run) {
      const ssize_t n = ::write(fd, data + done + written, run - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      written += static_cast<std::size_t>(n);
    }
    done += run;
  }
  return true;
}

MtpChunkWriter::MtpChunkWriter(int fd) : fd_(fd) {
  try {
    thread_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // No thread: pieces are written in place once complete.
  }
}

MtpChunkWriter::~MtpChunkWriter() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    // A piece still arriving will never complete now.
    if (lastPieceArriving()) dropLocked();
    changed_.wait(lock, [this] { return count_ == 0 && !writing_; });
    closing_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

std::size_t MtpChunkWriter::readyOf(const Piece& piece) const {
  if (piece.arrived == nullptr) return piece.length;
  const std::size_t arrived = std::atomic_ref<std::uint32_t>(*const_cast<std::uint32_t*>(piece.arrived))
                                  .load(std::memory_order_acquire);
  // Whole blocks only, counted from the piece's start, so that each block is
  // judged zero or not exactly as when the piece is written at once.
  return std::min(arrived, piece.capacity) / kHoleBlock * kHoleBlock;
}

bool MtpChunkWriter::lastPieceArriving() const {
  return count_ > 0 && pieces_[(head_ + count_ - 1) % 2].arrived != nullptr;
}

void MtpChunkWriter::waitUntilAtMost(std::unique_lock<std::mutex>& lock, std::size_t pending) {
  changed_.wait(lock, [&] { return count_ <= pending; });
}

void MtpChunkWriter::push(const std::uint8_t* data, std::size_t capacity, const std::uint32_t* arrived,
                          std::size_t length) {
  Piece& piece = pieces_[(head_ + count_) % 2];
  piece = Piece{data, capacity, arrived, length, 0};
  ++count_;
}

void MtpChunkWriter::dropLocked() {
  count_ = 0;
  ++generation_;
  changed_.notify_all();
}

bool MtpChunkWriter::follow(const std::uint8_t* data, std::size_t capacity, const std::uint32_t* arrived) {
  std::unique_lock lock(mutex_);
  // A piece still arriving must be completed (or dropped) before the next.
  if (lastPieceArriving()) return false;
  if (thread_.joinable()) waitUntilAtMost(lock, 1);
  if (failed_) return false;
  push(data, capacity, arrived, 0);
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool MtpChunkWriter::complete(std::size_t length) {
  std::unique_lock lock(mutex_);
  if (failed_) return false;
  if (count_ == 0) return false;  // dropped meanwhile
  Piece& piece = pieces_[(head_ + count_ - 1) % 2];
  if (piece.arrived == nullptr) return false;
  if (length > piece.capacity || length < piece.done) {
    // The arrived count ran ahead of the bytes the piece really holds.
    failed_ = true;
    dropLocked();
    return false;
  }
  piece.arrived = nullptr;
  piece.length = length;
  if (!thread_.joinable()) {
    const bool ok = writeWithHoles(fd_, piece.data, length);
    count_ = 0;
    written_.fetch_add(length, std::memory_order_acq_rel);
    if (!ok) failed_ = true;
    return ok;
  }
  lock.unlock();
  changed_.notify_all();
  return true;
}

bool MtpChunkWriter::write(const std::uint8_t* data, std::size_t length) {
  if (!thread_.joinable()) {
    std::lock_guard lock(mutex_);
    if (!failed_ && !writeWithHoles(fd_, data, length)) failed_ = true;
    if (!failed_) written_.fetch_add(length, std::memory_order_acq_rel);
    return !failed_;
  }
  {
    std::unique_lock lock(mutex_);
    if (lastPieceArriving()) return false;
    waitUntilAtMost(lock, 0);
    if (failed_) return false;
    if (length == 0) return true;
    push(data, length, nullptr, length);
  }
  changed_.notify_all();
  return true;
}

void MtpChunkWriter::drop() {
  std::unique_lock lock(mutex_);
  dropLocked();
  // The caller may free the buffers once this returns.
  changed_.wait(lock, [this] { return !writing_; });
}

bool MtpChunkWriter::finish() {
  std::unique_lock lock(mutex_);
  if (lastPieceArriving()) {
    // Finishing with a piece still arriving: it can never be complete.
    dropLocked();
    changed_.wait(lock, [this] { return !writing_; });
    return false;
  }
  changed_.wait(lock, [this] { return count_ == 0 && !writing_; });
  return !failed_;
}

void MtpChunkWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return count_ > 0 || closing_; });
    if (count_ == 0) return;  // closing with nothing in flight
    Piece& piece = pieces_[head_];
    const std::size_t ready = readyOf(piece);
    const bool arriving = piece.arrived != nullptr;
    if (arriving && ready < piece.done + kFollowStep) {
      // What is left of a piece fits in one step: it is written once complete,
      // so small pieces never make the writer look at them in between.
      if (piece.capacity - piece.done <= kFollowStep) {
        changed_.wait(lock);
      } else {
        changed_.wait_for(lock, kChunkWriterFollowPoll);
      }
      continue;
    }
    if (ready > piece.done) {
      const std::uint8_t* from = piece.data + piece.done;
      const std::size_t length = ready - piece.done;
      const std::uint64_t generation = generation_;
      writing_ = true;
      lock.unlock();
      const bool ok = writeWithHoles(fd_, from, length);
      lock.lock();
      writing_ = false;
      changed_.notify_all();
      if (generation != generation_) continue;  // dropped while it was written
      if (!ok) {
        failed_ = true;
        dropLocked();
        continue;
      }
      piece.done = ready;
      written_.fetch_add(length, std::memory_order_acq_rel);
    }
    if (piece.arrived == nullptr && piece.done == piece.length) {
      head_ = (head_ + 1) % 2;
      --count_;
      changed_.notify_all();
    }
  }
}

}  // namespace DZSDK
