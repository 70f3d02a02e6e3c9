#pragma once

#include "Platform/PhotoLibrary/ByteSource.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// A stretch of the source a tag points at, by absolute position.
struct ByteRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// One image an IFD describes: the main image (IFD0) or one of its sub-images.
struct TiffImage {
    // 0 marks the full-resolution image; absent when not said.
    std::optional<std::int64_t> newSubfileType;
    std::int64_t width = 0;
    std::int64_t length = 0;
    // Whether the image is stored as an embedded JPEG (a preview, not the RAW data).
    bool jpegInterchange = false;
};

// The tags of a TIFF structure (a TIFF-based RAW file, a JPEG's or HEIF's
// Exif) that the photo library uses; texts are empty when absent.
struct TiffTags {
    // The Exif IFD's.
    std::string dateTimeOriginal, subSecTimeOriginal, offsetTimeOriginal, subSecTime, offsetTime;
    std::optional<std::int64_t> pixelXDimension, pixelYDimension;
    // IFD0's.
    std::string dateTime;
    TiffImage mainImage;
    std::vector<TiffImage> subImages;  // at most kMaxSubImages
    // The sensor size and the embedded preview JPEG tags of an RW2 file's IFD0.
    std::int64_t sensorWidth = 0;
    std::int64_t sensorHeight = 0;
    std::optional<ByteRange> previewJpeg;
    // IFD0's XMP packet.
    std::optional<ByteRange> xmp;

    // Texts longer than any date or offset are cut here.
    static constexpr std::size_t kMaxTextBytes = 64;
    static constexpr std::size_t kMaxSubImages = 9;
    // No camera writes IFDs of more entries in the IFDs read here.
    static constexpr std::size_t kMaxEntriesPerIfd = 1024;
};

// Reads the TIFF structure in [start, end) of `source`: its header ("II" or
// "MM" and any magic number, as the RAW variants write), IFD0, the Exif IFD
// and IFD0's sub-image IFDs, each IFD at most once and never a next-IFD
// chain. Entries are read one by one by position and only the tags above are
// kept, so a file costs at most kMaxEntriesPerIfd entries of 11 IFDs and a
// few small texts whatever its counts, sizes and offsets say. What a damaged
// structure gives before the damage stands.
TiffTags readTiffTags(ByteSource& source, std::uint64_t start, std::uint64_t end);

}  // namespace tavo
