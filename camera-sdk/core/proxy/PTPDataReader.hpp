#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A little-endian cursor over bytes that came from the camera. Every read is
// checked against the end of the bytes actually received: a count, a string
// length or an offset sent by the camera can never move a parser past them.
// A read that does not fit fails, leaves the cursor where it was and returns
// false; the caller decides what a short dataset means.
class PTPDataReader {
public:
    PTPDataReader() = default;
    PTPDataReader(const void* data, std::size_t size)
        : data_(static_cast<const std::uint8_t*>(data)), size_(data ? size : 0) {}

    std::size_t position() const { return position_; }
    std::size_t size() const { return size_; }
    std::size_t remaining() const { return size_ - position_; }
    const std::uint8_t* current() const { return data_ + position_; }

    bool canRead(std::size_t count) const { return count <= remaining(); }

    // Moves to an absolute offset; fails when the offset lies past the end.
    bool seek(std::size_t offset) {
        if (offset > size_) return false;
        position_ = offset;
        return true;
    }

    bool skip(std::size_t count) {
        if (!canRead(count)) return false;
        position_ += count;
        return true;
    }

    bool readU8(std::uint8_t& value) {
        std::uint64_t v = 0;
        if (!readUnsigned(1, v)) return false;
        value = static_cast<std::uint8_t>(v);
        return true;
    }
    bool readU16(std::uint16_t& value) {
        std::uint64_t v = 0;
        if (!readUnsigned(2, v)) return false;
        value = static_cast<std::uint16_t>(v);
        return true;
    }
    bool readU32(std::uint32_t& value) {
        std::uint64_t v = 0;
        if (!readUnsigned(4, v)) return false;
        value = static_cast<std::uint32_t>(v);
        return true;
    }
    bool readU64(std::uint64_t& value) { return readUnsigned(8, value); }

    // Reads a little-endian unsigned value of 1 to 8 bytes, zero-extended.
    bool readUnsigned(std::size_t width, std::uint64_t& value) {
        if (width == 0 || width > 8 || !canRead(width)) return false;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < width; ++i) {
            v |= static_cast<std::uint64_t>(data_[position_ + i]) << (8 * i);
        }
        position_ += width;
        value = v;
        return true;
    }

    // Reads a value of 1 to 8 bytes and sign-extends it to 64 bits.
    bool readSigned(std::size_t width, std::uint64_t& value) {
        std::uint64_t v = 0;
        if (!readUnsigned(width, v)) return false;
        if (width < 8 && (v >> (8 * width - 1)) & 1u) {
            v |= ~std::uint64_t{0} << (8 * width);
        }
        value = v;
        return true;
    }

    // A PTP string: one count byte, then that many UTF-16 units. Hands out the
    // units; the cursor ends after the string.
    bool readPTPString(std::vector<std::uint16_t>& units) {
        const std::size_t start = position_;
        std::uint8_t count = 0;
        if (!readU8(count) || !canRead(std::size_t{count} * 2)) {
            position_ = start;
            return false;
        }
        units.clear();
        units.reserve(count);
        for (std::uint8_t i = 0; i < count; ++i) {
            std::uint16_t unit = 0;
            readU16(unit);
            units.push_back(unit);
        }
        return true;
    }

    bool skipPTPString() {
        const std::size_t start = position_;
        std::uint8_t count = 0;
        if (!readU8(count) || !skip(std::size_t{count} * 2)) {
            position_ = start;
            return false;
        }
        return true;
    }

    // A PTP array of u16: a u32 element count, then the elements.
    bool readPTPArray16(std::vector<std::uint16_t>& elements) {
        const std::size_t start = position_;
        std::uint32_t count = 0;
        if (!readU32(count) || !canRead(std::size_t{count} * 2)) {
            position_ = start;
            return false;
        }
        elements.clear();
        elements.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint16_t element = 0;
            readU16(element);
            elements.push_back(element);
        }
        return true;
    }

    bool skipPTPArray(std::size_t elementSize) {
        const std::size_t start = position_;
        std::uint32_t count = 0;
        if (!readU32(count) || !skip(std::size_t{count} * elementSize)) {
            position_ = start;
            return false;
        }
        return true;
    }

private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t position_ = 0;
};
