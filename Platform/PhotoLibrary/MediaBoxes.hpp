#pragma once

#include "Platform/PhotoLibrary/ByteSource.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// What the library keeps of a box-structured camera file, read by our own
// reader: metadata parsers' box readers never see these files.
struct MediaBoxes {
    enum class Kind {
        other,  // not a movie or HEIF still, or a RAW or JPEG XL container: nothing to read
        movie,  // MP4 or QuickTime movie
        heif,   // HEIF still (HEIC, AVIF)
    };
    Kind kind = Kind::other;
    // A movie's header creation time, in seconds since 1904-01-01 00:00:00 UTC.
    std::optional<std::uint64_t> movieCreatedSince1904;
    // A movie's first video track's size, a HEIF still's primary item's; 0 when not said.
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;
    // A HEIF still's Exif item, from its TIFF header on; empty when none.
    std::vector<std::uint8_t> exif;
    // Set when the file has more boxes than any camera writes, so the reading
    // stopped early; what was read before stands.
    bool cutShort = false;
    // What reading the file cost.
    ReadCost cost;
};

// Reads the top-level boxes of the regular file open as `fd`, `fileSize`
// bytes long, and, of a movie, its 'moov'; of a HEIF still, its top-level
// 'meta'. Whatever lies elsewhere, however deep or large, is passed by its
// size. A damaged box ends the reading at its level; what was read before it
// stands. Does not own `fd`. Never throws.
MediaBoxes readMediaBoxes(int fd, std::uint64_t fileSize);

}  // namespace tavo
