#pragma once
// Reads pieces of file bodies on a thread of its own, one piece at a time, so
// that the piece a sender wants next is ready while it is still sending the
// previous one, as a camera reading its card ahead of the link would have it.
// Holds at most one piece besides the one its caller has taken.

#include "tools/camera-sim/Card.hpp"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace camsim {

class BodyReadAhead {
public:
    explicit BodyReadAhead(const Card& card) : card_(card) {}
    ~BodyReadAhead();
    BodyReadAhead(const BodyReadAhead&) = delete;
    BodyReadAhead& operator=(const BodyReadAhead&) = delete;

    // Starts reading `size` bytes of the body at `offset` (past the body's end
    // they read as zeros). A piece already read or still being read is
    // dropped. Does nothing when no thread can be had: take() then answers
    // false and the caller reads the piece itself.
    void start(const CardFile& file, std::uint64_t offset, std::size_t size);

    // Hands over the piece of `size` bytes at `offset` of file, waiting for it
    // if it is still being read, and answers true; false when no such piece
    // was started (a shorter piece at that offset serves a shorter ask) or
    // its read failed. Any other piece is dropped either way.
    bool take(const CardFile& file, std::uint64_t offset, std::size_t size, std::vector<std::uint8_t>& out);

    // Bytes of the piece read or being read and not yet taken.
    std::size_t heldBytes() const;

private:
    void run();

    const Card& card_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    // The piece asked for; reading is true until the thread has finished it.
    const CardFile* file_ = nullptr;
    std::uint64_t offset_ = 0;
    std::size_t size_ = 0;
    bool reading_ = false;
    bool readOk_ = false;
    std::vector<std::uint8_t> piece_;
    bool stopping_ = false;
    bool threadFailed_ = false;
    std::thread thread_;
};

} // namespace camsim
