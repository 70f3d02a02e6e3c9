#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// Parsers of the MTP answers of the contents-transfer calls. Each takes the
// bytes the camera actually sent; nothing is read past them.

struct PTPFolderRecord {
    std::uint32_t handle = 0;
    // Low bytes of the name's UTF-16 units, the terminating NUL included.
    std::vector<std::uint8_t> name;
};

struct PTPFolderList {
    enum class Status {
        ok,          // every element was read
        noElements,  // the element count at the start is 0
        malformed,   // an element runs past the bytes received
    };
    Status status = Status::ok;
    // The elements read before the walk ended, in the order of the answer.
    std::vector<PTPFolderRecord> folders;
};

// An object property list of folders: a u32 element count, then elements of
// u32 handle, u16 property code, u16 data type and a PTP string (the name).
// The walk runs from byte 4 to the end of the bytes received.
PTPFolderList parsePTPFolderPropList(const std::uint8_t* data, std::size_t received);

// An object handle array: a u32 count, then that many u32 handles. Nothing
// when fewer than four bytes arrived or the count runs past them.
std::optional<std::vector<std::uint32_t>> parsePTPObjectHandles(const std::uint8_t* data,
                                                                std::size_t received);

// A PTP string property value narrowed to the low bytes of its units (the
// count's worth, NUL included). Nothing when the string runs past the bytes.
std::optional<std::vector<std::uint8_t>> parsePTPNarrowString(const std::uint8_t* data,
                                                              std::size_t received);

// The little-endian value of the first min(received, maxBytes) bytes, zero-
// extended; nothing when fewer than minBytes arrived.
std::optional<std::uint64_t> parsePTPUnsignedValue(const std::uint8_t* data, std::size_t received,
                                                   std::size_t minBytes, std::size_t maxBytes);
