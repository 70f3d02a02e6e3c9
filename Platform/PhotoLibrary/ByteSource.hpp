#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavo {

// What reading a file cost: system calls made and bytes they brought in.
struct ReadCost {
    std::size_t reads = 0;
    std::uint64_t bytes = 0;
};

// Bytes read by position: a file through a small block, or bytes already in
// memory. Readers of camera files ask for the few fields they need and never
// for a value as a whole, so what a file declares cannot make them copy it.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // The `into.size()` bytes at `at`; false when they are not all there.
    virtual bool read(std::uint64_t at, std::span<std::uint8_t> into) = 0;
};

// Bytes in memory (a HEIF still's Exif item), read like a file.
class MemoryBytes final : public ByteSource {
public:
    explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t at, std::span<std::uint8_t> into) override {
        if (at > bytes_.size() || into.size() > bytes_.size() - at) return false;
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
        return true;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace tavo
