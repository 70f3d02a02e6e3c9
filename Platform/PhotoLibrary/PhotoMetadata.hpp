#pragma once

#include "Platform/PhotoLibrary/ByteSource.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace tavo {

// What the library records of a new asset's primary file.
struct PhotoMetadata {
    // When the picture or movie was taken, as the file records it.
    std::optional<Date> creationDate;
    // 0 when the file does not say.
    std::int64_t pixelWidth = 0;
    std::int64_t pixelHeight = 0;

    friend bool operator==(const PhotoMetadata&, const PhotoMetadata&) = default;
};

// Reads the capture date and pixel size from the file's embedded metadata.
// The file's first bytes choose the reader, never its name, and every reader
// is our own, reading by position within a fixed budget: JPEG (its Exif, its
// XMP, its frame size) and the TIFF-based RAW formats (EXIF, then XMP); a
// HEIF still's primary item size and Exif item; a movie's first video track
// size and its movie header's creation time (UTC) when it lies between 1990
// and a day from now. A capture date without a recorded
// offset is read in `calendar`'s time zone. Damage after what is read does
// not matter; a file of other kinds (RAW and JPEG XL containers among them),
// one that cannot be read, or one that records no date has no creation date
// here. Never throws.
PhotoMetadata readPhotoMetadata(const std::filesystem::path& file, const Calendar& calendar);
// The same, telling what the reading cost.
PhotoMetadata readPhotoMetadata(const std::filesystem::path& file, const Calendar& calendar, ReadCost& cost);

// When the file was last written; nullopt when it cannot be read.
std::optional<Date> fileModificationTime(const std::filesystem::path& file);

// An EXIF date text "YYYY:MM:DD HH:MM:SS" with optional sub-second digits and
// an optional offset ("+02:00", "-0500", "Z"); without an offset, in
// `calendar`'s zone. Nullopt for anything else, including the blank dates
// cameras write when their clock was never set.
std::optional<Date> parseExifDate(std::string_view dateTime, std::string_view subSeconds, std::string_view offset,
                                  const Calendar& calendar);

// An XMP date text "YYYY-MM-DDThh:mm" with optional seconds, fraction and zone
// ("2024-05-01T10:00:00.5+02:00"); without a zone, in `calendar`'s. Nullopt
// for anything else, including a date without a time.
std::optional<Date> parseXmpDate(std::string_view text, const Calendar& calendar);

}  // namespace tavo
