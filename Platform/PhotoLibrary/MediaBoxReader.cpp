/*
 * Finds box headers and reads short big-endian fields of a media file by position, checking each
 * position against the caller's end and the file size before reading. boxAt and number each count
 * their calls, and passing either cap sets exhausted_ for good. From then on boxAt, number and
 * readBytes all fail. forEachBox and find walk one level with boxAt, and MediaBoxFields moves a
 * cursor through a body with number.
 */
#include "Platform/PhotoLibrary/MediaBoxReader.hpp"

#include <algorithm>

namespace tavo {

namespace {

// Folds the first `count` bytes most significant first: 00 00 01 10 with count 4 gives 0x110,
// which is 272. Callers pass at most 8 bytes, so the value fits.
std::uint64_t bigEndian(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 8) | bytes[i];
    return value;
}

// Box types are four printable characters; QuickTime adds '©' (0xA9) for
// its user data items.
bool isPrintableType(const std::array<char, 4>& type) {
    return std::all_of(type.begin(), type.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20 && byte <= 0x7E) || byte == 0xA9;
    });
}

}  // namespace

bool MediaBoxReader::read(std::uint64_t at, unsigned char* into, std::size_t count) {
    return file_.read(at, std::span<std::uint8_t>(into, count));
}

std::optional<MediaBox> MediaBoxReader::boxAt(std::uint64_t at, std::uint64_t end) {
    if (++headers_ > kMaxHeaders) exhausted_ = true;
    // at > end is tested before end - at, so the subtraction cannot wrap; fewer than 8 bytes
    // cannot hold a size and a type.
    if (exhausted_ || end > fileSize_ || at > end || end - at < 8) return std::nullopt;
    unsigned char bytes[16];
    if (!read(at, bytes, 8)) return std::nullopt;
    MediaBox box;
    std::copy(bytes + 4, bytes + 8, box.type.begin());
    if (!isPrintableType(box.type)) return std::nullopt;
    std::uint64_t size = bigEndian(bytes, 4);
    std::uint64_t headerSize = 8;
    // With size 1, a 64-bit size follows the type and the header grows to 16 bytes. With size 0,
    // at=100 and end=1000 give a 900-byte box ending at 1000.
    if (size == 1) {
        if (end - at < 16 || !read(at + 8, bytes + 8, 8)) return std::nullopt;
        size = bigEndian(bytes + 8, 8);
        headerSize = 16;
    } else if (size == 0) {
        size = end - at;  // the box runs to the end of its parent
    }
    if (box.is("uuid")) headerSize += 16;
    // Cut short by the end of the file (a recording that stopped, a copy that
    // did not finish): what was written of it is still there to read.
    if (size > end - at && end == fileSize_) size = end - at;
    // Rejects a size smaller than its own header, such as 4, and a child that overruns a parent
    // ending before the file does.
    if (size < headerSize || size > end - at) return std::nullopt;
    box.bodyStart = at + headerSize;
    box.end = at + size;
    return box;
}

std::optional<MediaBox> MediaBoxReader::find(std::uint64_t begin, std::uint64_t end, std::string_view type) {
    std::optional<MediaBox> found;
    forEachBox(begin, end, [&](const MediaBox& box) {
        if (box.is(type)) found = box;
        return !found;
    });
    return found;
}

std::optional<std::uint64_t> MediaBoxReader::number(std::uint64_t at, std::uint64_t end, int bytes) {
    if (++fieldReads_ > kMaxFieldReads) exhausted_ = true;
    if (exhausted_ || bytes < 0 || bytes > 8 || at > end || end - at < static_cast<std::uint64_t>(bytes)) return std::nullopt;
    if (bytes == 0) return 0;
    unsigned char buffer[8];
    if (!read(at, buffer, static_cast<std::size_t>(bytes))) return std::nullopt;
    return bigEndian(buffer, bytes);
}

bool MediaBoxReader::readBytes(std::uint64_t at, std::size_t count, std::vector<std::uint8_t>& into) {
    // Adds nothing to the counters but is refused once they are spent; after a failed read `into`
    // shrinks back to its old size, so what it held before stays.
    if (exhausted_ || at > fileSize_ || count > fileSize_ - at) return false;
    const std::size_t start = into.size();
    into.resize(start + count);
    if (file_.read(at, std::span<std::uint8_t>(into.data() + start, count))) return true;
    into.resize(start);
    return false;
}

std::optional<std::uint64_t> MediaBoxFields::next(int bytes) {
    if (failed_) return std::nullopt;
    const auto value = reader_.number(at_, end_, bytes);
    if (!value) {
        failed_ = true;
        return std::nullopt;
    }
    // The cursor moves only after a field was read, so position() stays at the first field that
    // failed.
    at_ += static_cast<std::uint64_t>(bytes);
    return value;
}

bool MediaBoxFields::skip(std::uint64_t bytes) {
    if (failed_ || bytes > end_ - at_) {
        failed_ = true;
        return false;
    }
    at_ += bytes;
    return true;
}

}  // namespace tavo
