#pragma once
// Bounds-checked little-endian reader for bytes that come from the peer.
//
// A read past the end never touches memory outside the span: it answers 0 (or
// an empty value) and puts the reader into the failed state, which stays. So a
// parser can read a whole record and check ok() once at the end.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ptpip {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    // Copies n bytes; fails (and answers empty) when fewer remain.
    std::vector<std::uint8_t> bytes(std::size_t n);
    void skip(std::size_t n);

    // A PTP string (count byte including the terminator, then the units); the
    // terminating zero is not part of the answer.
    std::u16string ptpString();
    // PTP arrays with a u32 count. A count that runs past the end fails; it
    // never makes the reader allocate more than the remaining bytes allow.
    std::vector<std::uint16_t> u16Array();
    std::vector<std::uint32_t> u32Array();
    // Zero-terminated UTF-16 text (PTP/IP friendly names). Missing terminator:
    // failure.
    std::u16string utf16z();

    bool ok() const { return ok_; }
    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
    std::span<const std::uint8_t> rest() const { return ok_ ? data_.subspan(pos_) : std::span<const std::uint8_t>{}; }
    bool atEnd() const { return remaining() == 0; }

private:
    bool need(std::size_t n);

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace ptpip
