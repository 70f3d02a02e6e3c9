#pragma once

#include <cstdint>
#include <span>

namespace tavo {

// The camera files whose metadata is Exif in a JPEG or TIFF structure, told
// by their first bytes alone, never by their name: JPEG and the TIFF-based
// RAW formats. Every other file is `none`: the box reader reads it, or
// nothing does.
enum class ExifImageFormat {
    none,
    jpeg,          // FF D8 FF
    tiff,          // "II*\0" or "MM\0*": TIFF, DNG and the RAW formats built on it
    cr2,           // TIFF with "CR" and version 2 after the header
    orf,           // "IIRO", "IIRS" or "MMOR"
    rw2,           // "IIU\0"
};

// The format of a file that starts with `head` (its first 12 bytes or all of
// a shorter file).
ExifImageFormat exifImageFormat(std::span<const std::uint8_t> head);

}  // namespace tavo
