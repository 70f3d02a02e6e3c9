/*
 * Wraps a writer to inject the drop and stall faults. Bytes pass through and are counted until the
 * smaller of the two limits would be crossed; then only the bytes up to the limit go out, broken_
 * is set, and every later write answers false. A stall holds the caller until stop, power off or a
 * gone peer; a drop calls dropLink_.
 */
#include "tools/camera-sim/FaultyWriter.hpp"

#include <algorithm>
#include <cstdio>

namespace camsim {

bool FaultyWriter::write(std::span<const std::uint8_t> bytes) {
    if (broken_) return false;
    std::optional<std::uint64_t> limit;
    if (dropAfter_) limit = dropAfter_;
    // With drop at 1000 and stall at 500 the limit is 500, and the stall branch below applies.
    if (stallAfter_) limit = limit ? std::min(*limit, *stallAfter_) : *stallAfter_;
    if (!limit || written_ + bytes.size() <= *limit) {
        written_ += bytes.size();
        return inner_.write(bytes);
    }
    // Written 900 of a 1000 limit, a 300-byte write sends only its first 100 bytes.
    const std::size_t allowed = static_cast<std::size_t>(*limit - written_);
    if (allowed > 0 && !inner_.write(bytes.first(allowed))) return false;
    written_ += allowed;
    broken_ = true;
    if (stallAfter_ && *limit == *stallAfter_) {
        std::fprintf(stderr, "FAULT stalling the link after %llu bytes\n", static_cast<unsigned long long>(written_));
        std::fflush(stderr);
        while (!state_.waitForStop(std::chrono::milliseconds(200)))
            if (peerGone_ && peerGone_()) break;
        return false;
    }
    std::fprintf(stderr, "FAULT dropping the link after %llu bytes\n", static_cast<unsigned long long>(written_));
    std::fflush(stderr);
    if (dropLink_) dropLink_();
    return false;
}

} // namespace camsim
