/*
 * Appends little-endian integers, PTP strings and PTP arrays to one growing byte vector, with the
 * composite writers built from u8, u16 and u32. patchU32 rewrites bytes already appended, so a
 * length can be reserved first and filled in last.
 */
#include "plugins/ptp-ip/wire/ByteWriter.hpp"

#include <algorithm>

namespace ptpip {

// Low byte first: 0x1234 appends 0x34 then 0x12.
void ByteWriter::u16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
}

void ByteWriter::u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::bytes(std::span<const std::uint8_t> data) {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
}

void ByteWriter::ptpString(std::u16string_view text) {
    if (text.empty()) {
        u8(0);
        return;
    }
    // The cap of 254 keeps units+1 within the count byte: 300 units write count 255, the first 254
    // units, then the zero.
    const std::size_t units = std::min<std::size_t>(text.size(), 254);
    u8(static_cast<std::uint8_t>(units + 1));
    for (std::size_t i = 0; i < units; ++i) u16(text[i]);
    u16(0);
}

void ByteWriter::ptpStringLatin1(std::string_view text) { ptpString(latin1ToUtf16(text)); }

void ByteWriter::u16Array(std::span<const std::uint16_t> values) {
    u32(static_cast<std::uint32_t>(values.size()));
    for (auto v : values) u16(v);
}

void ByteWriter::u32Array(std::span<const std::uint32_t> values) {
    u32(static_cast<std::uint32_t>(values.size()));
    for (auto v : values) u32(v);
}

void ByteWriter::utf16z(std::u16string_view text) {
    for (auto c : text) u16(c);
    u16(0);
}

void ByteWriter::patchU32(std::size_t offset, std::uint32_t v) {
    // at() throws std::out_of_range when offset+3 lies past the written bytes, so the slot must
    // already have been appended.
    for (int i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<std::uint8_t>(v >> (8 * i));
}

std::u16string latin1ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    // Going through unsigned char keeps bytes above 0x7F positive, so 0xE9 becomes U+00E9.
    for (unsigned char c : text) out.push_back(c);
    return out;
}

std::string utf16ToLatin1(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text) out.push_back(static_cast<char>(c & 0xFF));
    return out;
}

} // namespace ptpip
