#pragma once

#include "Platform/PhotoLibrary/ByteSource.hpp"

#include <array>
#include <cstdint>

namespace tavo {

// An open file read by position. Small reads go through one block, so runs
// of small fields cost one system call; it is small, so a jump far ahead
// costs little too. Counts what the reads cost; does not own the descriptor.
class BlockFile final : public ByteSource {
public:
    BlockFile(int fd, std::uint64_t fileSize) : fd_(fd), fileSize_(fileSize) {}

    std::uint64_t size() const override { return fileSize_; }
    int fd() const { return fd_; }
    // Reads larger than the block go straight into `into`.
    bool read(std::uint64_t at, std::span<std::uint8_t> into) override;

    const ReadCost& cost() const { return cost_; }

private:
    bool readDirect(std::uint64_t at, std::span<std::uint8_t> into);

    int fd_;
    std::uint64_t fileSize_;
    ReadCost cost_;
    std::array<std::uint8_t, 4096> block_{};
    std::uint64_t blockStart_ = 0;
    std::uint64_t blockSize_ = 0;
};

}  // namespace tavo
