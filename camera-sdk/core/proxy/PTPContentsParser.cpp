/*
 * Decodes the answers of the MTP contents calls with a PTPDataReader bounded by the byte count the
 * camera reported. Strings are narrowed to the low byte of each UTF-16 unit by narrow(), which the
 * folder-list and string parsers share.
 */
#include "camera-sdk/core/proxy/PTPContentsParser.hpp"

#include <algorithm>

#include "camera-sdk/core/proxy/PTPDataReader.hpp"

namespace {

// Keeps bits 0 to 7 of each unit: 0x0041 becomes 0x41 and 0x3042 becomes 0x42; the result has one
// byte per unit.
std::vector<std::uint8_t> narrow(const std::vector<std::uint16_t>& units) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(units.size());
    for (std::uint16_t unit : units) bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    return bytes;
}

}  // namespace

PTPFolderList parsePTPFolderPropList(const std::uint8_t* data, std::size_t received) {
    PTPFolderList list;
    PTPDataReader reader(data, received);
    std::uint32_t elementCount = 0;
    if (!reader.readU32(elementCount)) {
        list.status = PTPFolderList::Status::malformed;
        return list;
    }
    if (elementCount == 0) {
        list.status = PTPFolderList::Status::noElements;
        return list;
    }
    std::vector<std::uint16_t> units;
    // The walk runs on the bytes left, not on elementCount, which only decides the noElements
    // case; a short last element sets malformed but keeps the folders already read.
    while (reader.remaining() > 0) {
        PTPFolderRecord record;
        // skip(4) passes the u16 property code and the u16 data type of the element.
        if (!reader.readU32(record.handle) || !reader.skip(4) || !reader.readPTPString(units)) {
            list.status = PTPFolderList::Status::malformed;
            return list;
        }
        record.name = narrow(units);
        list.folders.push_back(std::move(record));
    }
    return list;
}

std::optional<std::vector<std::uint32_t>> parsePTPObjectHandles(const std::uint8_t* data,
                                                                std::size_t received) {
    PTPDataReader reader(data, received);
    std::uint32_t count = 0;
    // The product is formed in size_t; a count of 3 needs 12 bytes after the count, so the reads
    // below cannot fall short and their results are not checked.
    if (!reader.readU32(count) || !reader.canRead(std::size_t{count} * 4)) return std::nullopt;
    std::vector<std::uint32_t> handles(count);
    for (auto& handle : handles) reader.readU32(handle);
    return handles;
}

std::optional<std::vector<std::uint8_t>> parsePTPNarrowString(const std::uint8_t* data,
                                                              std::size_t received) {
    PTPDataReader reader(data, received);
    std::vector<std::uint16_t> units;
    if (!reader.readPTPString(units)) return std::nullopt;
    return narrow(units);
}

std::optional<std::uint64_t> parsePTPUnsignedValue(const std::uint8_t* data, std::size_t received,
                                                   std::size_t minBytes, std::size_t maxBytes) {
    // A zero-length answer fails even when minBytes is 0.
    if (received < minBytes || received == 0) return std::nullopt;
    PTPDataReader reader(data, received);
    std::uint64_t value = 0;
    // Example: 6 bytes with maxBytes 4 reads the first 4; readUnsigned accepts widths of 1 to 8
    // only.
    if (!reader.readUnsigned(std::min(received, maxBytes), value)) return std::nullopt;
    return value;
}
