#pragma once
// Little-endian writer for PTP containers and datasets.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ptpip {

class ByteWriter {
public:
    ByteWriter() = default;

    void u8(std::uint8_t v) { bytes_.push_back(v); }
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void u64(std::uint64_t v);
    void bytes(std::span<const std::uint8_t> data);

    // A PTP string: one byte with the number of UTF-16 units including the
    // terminating zero, then the units. The empty string is the single byte 0.
    // Longer than 254 units is cut, since the count must fit one byte.
    void ptpString(std::u16string_view text);
    // Same for text that is ASCII or Latin-1: each byte becomes one unit.
    void ptpStringLatin1(std::string_view text);

    // PTP arrays: u32 element count, then the elements.
    void u16Array(std::span<const std::uint16_t> values);
    void u32Array(std::span<const std::uint32_t> values);

    // Zero-terminated UTF-16 text without a count (PTP/IP friendly names).
    void utf16z(std::u16string_view text);

    // Overwrites a u32 at an earlier position (lengths known only at the end).
    void patchU32(std::size_t offset, std::uint32_t v);

    std::size_t size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& data() const& { return bytes_; }
    std::vector<std::uint8_t> take() && { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

std::u16string latin1ToUtf16(std::string_view text);
// Each unit narrowed to its low byte, as the camera-side code reads names.
std::string utf16ToLatin1(std::u16string_view text);

} // namespace ptpip
