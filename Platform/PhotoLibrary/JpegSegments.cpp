/*
 * Walks JPEG markers from the start of image, reading each marker and its length and jumping over
 * the segment, with body bytes read only to identify APP1 segments and read the first frame
 * header. The walk ends at the start of scan, the end of image, a marker that is not valid, a
 * segment running past end, or after kMaxSegments markers. Whatever was found up to then is
 * returned.
 */
#include "Platform/PhotoLibrary/JpegSegments.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace tavo {

namespace {

constexpr std::uint8_t kStartOfImage = 0xD8;
constexpr std::uint8_t kEndOfImage = 0xD9;
constexpr std::uint8_t kStartOfScan = 0xDA;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::string_view kExifId{"Exif\0\0", 6};
constexpr std::string_view kXmpId{"http://ns.adobe.com/xap/1.0/\0", 29};
// Fill bytes (0xFF) allowed before one marker; encoders write none or a few.
constexpr int kMaxFill = 64;

// Markers that stand alone, without a length: the restart markers and TEM.
bool standsAlone(std::uint8_t marker) { return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7); }

// The frame headers of every coding process; DHT (C4), JPG (C8) and DAC (CC) share the range.
bool isFrameHeader(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// A body shorter than id never matches; head is big enough for the longest id used here.
bool startsWith(ByteSource& source, std::uint64_t at, std::uint64_t length, std::string_view id) {
    if (length < id.size()) return false;
    std::array<std::uint8_t, 32> head{};
    if (!source.read(at, std::span(head.data(), id.size()))) return false;
    return std::equal(id.begin(), id.end(), head.begin(), [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

JpegSegments readJpegSegments(ByteSource& source, std::uint64_t start, std::uint64_t end) {
    JpegSegments found;
    // A range that is reversed, beyond the source or shorter than a start of image yields nothing.
    if (start > end || end > source.size() || end - start < 2) return found;
    std::array<std::uint8_t, 2> soi{};
    if (!source.read(start, soi) || soi[0] != 0xFF || soi[1] != kStartOfImage) return found;
    std::uint64_t at = start + 2;
    for (std::size_t segment = 0; segment < JpegSegments::kMaxSegments; ++segment) {
        std::uint8_t marker = 0;
        std::array<std::uint8_t, 1> byte{};
        if (at >= end || !source.read(at, byte) || byte[0] != 0xFF) return found;
        int fill = 0;
        // Steps over fill bytes before the marker; a run that reaches kMaxFill leaves marker at
        // 0xFF, which ends the walk below.
        do {
            if (++at >= end || !source.read(at, byte)) return found;
            marker = byte[0];
        } while (marker == 0xFF && ++fill < kMaxFill);
        ++at;
        if (marker == kStartOfScan || marker == kEndOfImage || marker == 0xFF || marker == 0x00) return found;
        // Restart markers, TEM and a repeated start of image carry no length, so the next marker
        // follows at once.
        if (standsAlone(marker) || marker == kStartOfImage) continue;
        std::array<std::uint8_t, 2> lengthBytes{};
        if (end - at < 2 || !source.read(at, lengthBytes)) return found;
        // The big-endian length counts its own two bytes: 0x0010 means a 14-byte body at at + 2
        // and the next marker at at + 16.
        const std::uint64_t length = (std::uint64_t{lengthBytes[0]} << 8) | lengthBytes[1];
        if (length < 2 || length > end - at) return found;  // cut short: what came before stands
        const std::uint64_t body = at + 2;
        const std::uint64_t bodyLength = length - 2;
        if (marker == kApp1 && !found.exif && startsWith(source, body, bodyLength, kExifId)) {
            // The range starts right after the identifier; only the first such segment is kept.
            found.exif = ByteRange{body + kExifId.size(), bodyLength - kExifId.size()};
        } else if (marker == kApp1 && !found.xmp && startsWith(source, body, bodyLength, kXmpId)) {
            found.xmp = ByteRange{body + kXmpId.size(), bodyLength - kXmpId.size()};
        } else if (isFrameHeader(marker) && found.width == 0 && found.height == 0 && bodyLength >= 5) {
            std::array<std::uint8_t, 5> frame{};  // precision, height, width
            if (source.read(body, frame)) {
                // After one precision byte come the big-endian height and then the width.
                found.height = (std::int64_t{frame[1]} << 8) | frame[2];
                found.width = (std::int64_t{frame[3]} << 8) | frame[4];
            }
        }
        at += length;
    }
    return found;
}

}  // namespace tavo
