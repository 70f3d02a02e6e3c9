/*
 * Reads byte ranges of a file through a one-block cache, counting each pread call and its bytes in
 * cost_. A read that fits in the block is copied from the cached window, refilled from the
 * requested offset when the range falls outside it; a larger read bypasses the cache and loops
 * pread until filled.
 */
#include "Platform/PhotoLibrary/BlockFile.hpp"

#include <unistd.h>

#include <algorithm>

namespace tavo {

bool BlockFile::read(std::uint64_t at, std::span<std::uint8_t> into) {
    // Compares the size with the room left after at instead of adding the two, so a huge offset
    // cannot wrap past fileSize_.
    if (at > fileSize_ || into.size() > fileSize_ - at) return false;
    if (into.size() > block_.size()) return readDirect(at, into);
    if (at < blockStart_ || at + into.size() > blockStart_ + blockSize_) {
        ++cost_.reads;
        const ssize_t got = ::pread(fd_, block_.data(), block_.size(), static_cast<off_t>(at));
        blockStart_ = at;
        // A short or failed read shrinks the window, so a request reaching past what was actually
        // read fails.
        blockSize_ = got > 0 ? static_cast<std::uint64_t>(got) : 0;
        cost_.bytes += blockSize_;
        if (into.size() > blockSize_) return false;
    }
    std::copy_n(block_.data() + (at - blockStart_), into.size(), into.begin());
    return true;
}

bool BlockFile::readDirect(std::uint64_t at, std::span<std::uint8_t> into) {
    std::size_t done = 0;
    while (done < into.size()) {
        ++cost_.reads;
        const ssize_t got = ::pread(fd_, into.data() + done, into.size() - done, static_cast<off_t>(at + done));
        // A zero or negative return fails the read; a short read continues from where it stopped.
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
        cost_.bytes += static_cast<std::uint64_t>(got);
    }
    return true;
}

}  // namespace tavo
