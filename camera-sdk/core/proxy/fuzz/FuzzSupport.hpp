#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "camera-sdk/core/proxy/PTPProxy3_0.hpp"
#include "camera-sdk/core/proxy/tests/FakeDeviceConnection.hpp"

// Splits fuzz input into the values a scripted camera answers with.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint32_t u32() {
        std::uint32_t value = 0;
        const std::size_t n = std::min<std::size_t>(4, size_ - position_);
        std::memcpy(&value, data_ + position_, n);
        position_ += n;
        return value;
    }
    // A length that is usually the bytes' own, sometimes a lie.
    std::optional<std::int64_t> reportedLength(std::size_t actual) {
        const std::uint32_t selector = u32();
        switch (selector % 4) {
        case 0: return static_cast<std::int64_t>(actual) + static_cast<std::int32_t>(selector >> 2) % 64;
        case 1: return static_cast<std::int32_t>(selector);
        default: return std::nullopt;
        }
    }
    // The next piece: a u16 length, then that many bytes (or what is left).
    std::vector<std::uint8_t> piece() {
        std::uint16_t length = 0;
        const std::size_t n = std::min<std::size_t>(2, size_ - position_);
        std::memcpy(&length, data_ + position_, n);
        position_ += n;
        const std::size_t take = std::min<std::size_t>(length, size_ - position_);
        std::vector<std::uint8_t> bytes(data_ + position_, data_ + position_ + take);
        position_ += take;
        return bytes;
    }
    std::vector<std::uint8_t> rest() {
        std::vector<std::uint8_t> bytes(data_ + position_, data_ + size_);
        position_ = size_;
        return bytes;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

inline bool fuzzRelease(DZSDK::IDeviceConnection** connection) {
    *connection = nullptr;
    return true;
}

inline DZSDK::DzOsInfo fuzzOsInfo() { return {0xFF02, 0}; }

// A proxy over a scripted camera.
struct FuzzProxy {
    FakeDeviceConnection connection;
    PTPProxy3_0 proxy{nullptr, &fuzzRelease, &connection, nullptr};
    FuzzProxy() { proxy.SetOsInfoSource(&fuzzOsInfo); }
};
