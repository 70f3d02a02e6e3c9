#pragma once

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavo {

// What the library records of a new asset's primary file.
struct PhotoMetadata {
    // When the picture was taken, else when the file was last modified.
    std::optional<Date> creationDate;
    // 0 when the file does not say.
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;

    friend bool operator==(const PhotoMetadata&, const PhotoMetadata&) = default;
};

// Reads the capture date and pixel size from the file's embedded metadata
// (EXIF, through exiv2). A capture date without a recorded offset is read in
// `calendar`'s time zone. A file exiv2 cannot read, or one without a capture
// date, falls back to its modification time. Never throws.
PhotoMetadata readPhotoMetadata(const std::filesystem::path& file, const Calendar& calendar);

// An EXIF date text "YYYY:MM:DD HH:MM:SS" with optional sub-second digits and
// an optional offset ("+02:00", "-0500", "Z"); without an offset, in
// `calendar`'s zone. Nullopt for anything else, including the blank dates
// cameras write when their clock was never set.
std::optional<Date> parseExifDate(std::string_view dateTime, std::string_view subSeconds, std::string_view offset,
                                  const Calendar& calendar);

}  // namespace tavo
