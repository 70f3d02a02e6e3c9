/*
 * Appends values lowest byte first into one vector. Each appender returns the builder, so calls
 * chain, and makeDeviceInfo chains them into a whole DeviceInfo dataset.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds little-endian PTP datasets for the tests and the fuzz seeds.
class PTPDatasetBuilder {
public:
    PTPDatasetBuilder& u8(std::uint8_t v) { return raw(v, 1); }
    PTPDatasetBuilder& u16(std::uint16_t v) { return raw(v, 2); }
    PTPDatasetBuilder& u32(std::uint32_t v) { return raw(v, 4); }
    PTPDatasetBuilder& u64(std::uint64_t v) { return raw(v, 8); }
    // Keeps the low width bytes of v only: raw(0x1234, 2) pushes 0x34 then 0x12.
    PTPDatasetBuilder& raw(std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    // A PTP string of the text's characters and a terminating NUL.
    PTPDatasetBuilder& str(const std::string& text) {
        // An empty text is a single zero count byte with no units.
        if (text.empty()) return u8(0);
        // The count includes the NUL, so "AB" gives 3, then units 0x0041, 0x0042 and 0x0000; each
        // char becomes one unit of its byte value.
        u8(static_cast<std::uint8_t>(text.size() + 1));
        for (char c : text) u16(static_cast<std::uint8_t>(c));
        return u16(0);
    }
    // A u32 element count followed by the u16 values.
    PTPDatasetBuilder& array16(const std::vector<std::uint16_t>& values) {
        u32(static_cast<std::uint32_t>(values.size()));
        for (auto v : values) u16(v);
        return *this;
    }
    PTPDatasetBuilder& zeros(std::size_t count) {
        bytes_.insert(bytes_.end(), count, 0);
        return *this;
    }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    std::vector<std::uint8_t>& mutableBytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A DeviceInfo dataset with a vendor extension and the given fields.
inline std::vector<std::uint8_t> makeDeviceInfo(const std::vector<std::uint16_t>& operations,
                                                const std::string& model, const std::string& serial,
                                                const std::string& description = "Vuva") {
    PTPDatasetBuilder b;
    // Bytes 2 to 5 hold the u32 written after the first u16; the five arrays that follow carry the
    // operations first.
    b.u16(100).u32(0x11).u16(100).str(description).u16(0);
    b.array16(operations).array16({0xC201}).array16({0x5001}).array16({}).array16({0x3801});
    b.str("Vuva").str(model).str("1.00").str(serial);
    return b.bytes();
}
