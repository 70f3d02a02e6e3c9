#include "camera-sdk/core/MtpChunkWriter.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace DZSDK {

namespace {

constexpr std::size_t kHoleBlock = 64 * 1024;

bool allZero(const std::uint8_t* data, std::size_t length) {
  static const std::uint8_t zeros[kHoleBlock] = {};
  return std::memcmp(data, zeros, length) == 0;
}

}  // namespace

bool MtpChunkWriter::writeWithHoles(int fd, const std::uint8_t* data, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    const std::size_t block = std::min(kHoleBlock, length - done);
    if (allZero(data + done, block)) {
      if (lseek(fd, static_cast<off_t>(block), SEEK_CUR) < 0) return false;
      done += block;
      continue;
    }
    // Runs of data blocks go out in one call.
    std::size_t run = block;
    while (done + run < length) {
      const std::size_t next = std::min(kHoleBlock, length - done - run);
      if (allZero(data + done + run, next)) break;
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
    // No thread: write() writes in place.
  }
}

MtpChunkWriter::~MtpChunkWriter() {
  {
    std::unique_lock lock(mutex_);
    waitIdle(lock);
    closing_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void MtpChunkWriter::waitIdle(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [this] { return data_ == nullptr; });
}

bool MtpChunkWriter::write(const std::uint8_t* data, std::size_t length) {
  if (!thread_.joinable()) {
    if (!failed_ && !writeWithHoles(fd_, data, length)) failed_ = true;
    return !failed_;
  }
  {
    std::unique_lock lock(mutex_);
    waitIdle(lock);
    if (failed_) return false;
    if (length == 0) return true;
    data_ = data;
    length_ = length;
  }
  changed_.notify_all();
  return true;
}

bool MtpChunkWriter::finish() {
  std::unique_lock lock(mutex_);
  waitIdle(lock);
  return !failed_;
}

void MtpChunkWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return data_ != nullptr || closing_; });
    if (data_ == nullptr) return;  // closing with nothing in flight
    const std::uint8_t* data = data_;
    const std::size_t length = length_;
    lock.unlock();
    const bool ok = writeWithHoles(fd_, data, length);
    lock.lock();
    if (!ok) failed_ = true;
    data_ = nullptr;
    changed_.notify_all();
  }
}

}  // namespace DZSDK
