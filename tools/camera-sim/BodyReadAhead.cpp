/*
 * Reads one piece of a card file's body ahead on a worker thread while the caller sends the
 * previous piece. start() creates the worker on its first call, waits for any read in flight, then
 * records the file, offset and size and sets reading_. run() takes that request, reads into piece_
 * with the lock released, and publishes readOk_ before clearing reading_. take() waits for the
 * same flag, checks the request, clears file_ and swaps piece_ out. mutex_ guards every field, and
 * piece_ belongs to the worker only while reading_ is true.
 */
#include "tools/camera-sim/BodyReadAhead.hpp"

#include <algorithm>
#include <exception>
#include <system_error>

namespace camsim {

BodyReadAhead::~BodyReadAhead() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // The worker may still be finishing a read; it relocks, clears reading_, loops, sees stopping_
    // and returns, so the join does not hang.
    if (thread_.joinable()) thread_.join();
}

void BodyReadAhead::start(const CardFile& file, std::uint64_t offset, std::size_t size) {
    std::unique_lock lock(mutex_);
    // file_ stays as it was, which is null unless a piece was started earlier, so take() answers
    // false and the caller reads the piece itself.
    if (threadFailed_) return;
    if (!thread_.joinable()) {
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            threadFailed_ = true;
            return;
        }
    }
    // The buffer belongs to the thread while it reads.
    changed_.wait(lock, [this] { return !reading_; });
    file_ = &file;
    offset_ = offset;
    size_ = size;
    readOk_ = false;
    reading_ = true;
    lock.unlock();
    changed_.notify_all();
}

bool BodyReadAhead::take(const CardFile& file, std::uint64_t offset, std::size_t size, std::vector<std::uint8_t>& out) {
    std::unique_lock lock(mutex_);
    // With no piece started, or the last one already taken or dropped, this answers at once
    // without waiting.
    if (file_ == nullptr) return false;
    changed_.wait(lock, [this] { return !reading_; });
    // A longer piece serves a shorter ask: a 1 MiB piece at offset 0 satisfies take(file, 0, 512
    // KiB), and piece_ is then cut to 512 KiB.
    const bool match = file_ == &file && offset_ == offset && size_ >= size && readOk_;
    file_ = nullptr;
    if (!match) return false;
    piece_.resize(size);
    // After the swap piece_ holds the caller's old vector, so the two buffers alternate between
    // the caller and the next read.
    std::swap(piece_, out);
    return true;
}

std::size_t BodyReadAhead::heldBytes() const {
    std::lock_guard lock(mutex_);
    return file_ == nullptr ? 0 : size_;
}

void BodyReadAhead::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || reading_; });
        if (stopping_) return;
        const CardFile& file = *file_;
        const std::uint64_t offset = offset_;
        const std::size_t size = size_;
        lock.unlock();
        bool ok = true;
        try {
            piece_.resize(size);
            // A zero-size piece skips the card read entirely.
            const std::size_t got = piece_.empty() ? 0 : card_.read(file, offset, piece_);
            // Past the body's end the read returns fewer bytes: a 100-byte body read at 90 for 32
            // bytes gives got 10, and bytes 10..31 become zero.
            std::fill(piece_.begin() + static_cast<std::ptrdiff_t>(got), piece_.end(), 0);
        } catch (const std::exception&) {
            ok = false; // the sender reads it itself and meets the error there
        }
        lock.lock();
        readOk_ = ok;
        reading_ = false;
        changed_.notify_all();
    }
}

} // namespace camsim
