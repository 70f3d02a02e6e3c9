#pragma once

#include "Platform/PhotoLibrary/ByteSource.hpp"
#include "Platform/PhotoLibrary/TiffTags.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavo {

// Where a JPEG keeps what the photo library reads, found by its markers.
struct JpegSegments {
    // The TIFF bytes of the first Exif APP1 segment.
    std::optional<ByteRange> exif;
    // The packet of the first XMP APP1 segment.
    std::optional<ByteRange> xmp;
    // The first frame header's size; 0 when there is none before the scan.
    std::int64_t width = 0;
    std::int64_t height = 0;

    // Cameras write a few dozen segments before the scan; an ICC profile
    // split into chunks adds at most 255.
    static constexpr std::size_t kMaxSegments = 4096;
};

// Reads the markers of the JPEG in [start, end) of `source` from its start
// of image to its start of scan, stepping over each segment by its length
// without reading it: only the two APP1 identifiers and the frame header are
// read. A segment cut short by the end, or markers that stop making sense,
// end the reading; what came before stands.
JpegSegments readJpegSegments(ByteSource& source, std::uint64_t start, std::uint64_t end);

}  // namespace tavo
