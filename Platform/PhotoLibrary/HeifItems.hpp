#pragma once

#include "Platform/PhotoLibrary/MediaBoxReader.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavo {

// What the library keeps of a HEIF still (HEIC, AVIF).
struct HeifItems {
    // The primary item's size ('ispe' associated with it); 0 when not said.
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The Exif item's TIFF bytes (from the TIFF header on); empty when the
    // file has none, or one larger than `kMaxExifBytes` or not whole.
    std::vector<std::uint8_t> exif;

    // Exif in a JPEG is at most 64 KB; a HEIF's may carry a thumbnail too.
    static constexpr std::size_t kMaxExifBytes = 4 * 1024 * 1024;
};

// Reads the item boxes of a top-level 'meta' box: the primary item ('pitm'),
// the item types ('iinf'), the Exif item's place ('iloc') and the primary
// item's properties ('iprp': 'ipco', 'ipma'). Only those boxes and their
// fixed fields are read, never an item's data beyond the Exif item's.
HeifItems readHeifItems(MediaBoxReader& reader, const MediaBox& meta);

}  // namespace tavo
