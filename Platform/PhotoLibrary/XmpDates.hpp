#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tavo {

// The date texts of an XMP packet the photo library uses; empty when absent.
struct XmpDates {
    std::string dateTimeOriginal;  // exif:DateTimeOriginal
    std::string dateCreated;       // photoshop:DateCreated
    std::string createDate;        // xmp:CreateDate

    // Packets are read up to here; the dates sit near their start.
    static constexpr std::size_t kMaxPacketBytes = 64 * 1024;
    static constexpr std::size_t kMaxTextBytes = 64;
};

// Finds each of the three properties in `packet`, written as an attribute
// (exif:DateTimeOriginal="…") or as an element
// (<exif:DateTimeOriginal>…</exif:DateTimeOriginal>); the first of each
// counts. One pass over the packet per name, no XML parser and no copy
// beyond the texts found.
XmpDates scanXmpDates(std::string_view packet);

}  // namespace tavo
