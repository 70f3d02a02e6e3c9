/*
 * Reads little-endian integers, byte runs and PTP strings and arrays from a span, with need() as
 * the single gate. Every read calls it first and advances pos_ only after it passes, and its
 * failure is sticky.
 */
#include "plugins/ptp-ip/wire/ByteReader.hpp"

namespace ptpip {

bool ByteReader::need(std::size_t n) {
    // pos_ never passes data_.size(), so the subtraction cannot wrap; once ok_ is false every
    // later call fails, even with n of 0.
    if (!ok_ || data_.size() - pos_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

std::uint8_t ByteReader::u8() {
    if (!need(1)) return 0;
    return data_[pos_++];
}

std::uint16_t ByteReader::u16() {
    if (!need(2)) return 0;
    // Low byte first: bytes 0x34, 0x12 give 0x1234.
    std::uint16_t v = static_cast<std::uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

std::uint32_t ByteReader::u32() {
    if (!need(4)) return 0;
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
}

std::uint64_t ByteReader::u64() {
    if (!need(8)) return 0;
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return v;
}

std::vector<std::uint8_t> ByteReader::bytes(std::size_t n) {
    if (!need(n)) return {};
    std::vector<std::uint8_t> out(data_.begin() + pos_, data_.begin() + pos_ + n);
    pos_ += n;
    return out;
}

void ByteReader::skip(std::size_t n) {
    if (need(n)) pos_ += n;
}

std::u16string ByteReader::ptpString() {
    const std::uint8_t count = u8();
    // Count 0 gives an empty string without failing; checking count*2 bytes up front means the
    // loop's u16 reads cannot fail. Count 3 with units 'H', 'i', 0 gives "Hi".
    if (count == 0 || !need(std::size_t{count} * 2)) return {};
    std::u16string out;
    out.reserve(count);
    for (unsigned i = 0; i < count; ++i) out.push_back(u16());
    // The count includes the terminator; tolerate a peer that forgot it.
    while (!out.empty() && out.back() == 0) out.pop_back();
    return out;
}

std::vector<std::uint16_t> ByteReader::u16Array() {
    const std::uint32_t count = u32();
    // The count is widened before multiplying and checked before reserve, so a huge count fails
    // instead of allocating.
    if (!need(std::size_t{count} * 2)) return {};
    std::vector<std::uint16_t> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(u16());
    return out;
}

std::vector<std::uint32_t> ByteReader::u32Array() {
    const std::uint32_t count = u32();
    if (!need(std::size_t{count} * 4)) return {};
    std::vector<std::uint32_t> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(u32());
    return out;
}

std::u16string ByteReader::utf16z() {
    std::u16string out;
    while (ok_) {
        const std::uint16_t c = u16();
        // Running out before a zero unit returns empty and leaves the reader failed.
        if (!ok_) return {};
        if (c == 0) return out;
        out.push_back(c);
    }
    return {};
}

} // namespace ptpip
