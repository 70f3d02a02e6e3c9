/*
 * Reads a photo or movie file's pixel size and capture date, choosing the reader by the file's
 * leading bytes rather than its name. JPEGs go through their segments, TIFF-based files through
 * their IFDs, and anything else through its media boxes, with a HEIF Exif item or a movie header
 * as the date source. Each reader fills one PhotoMetadata in place, preferring Exif dates, then
 * XMP, then a movie header. parseExifDate and parseXmpDate are declared outside the anonymous
 * namespace. Read cost is summed from the block reader and the box reader.
 */
#include "Platform/PhotoLibrary/PhotoMetadata.hpp"

#include "Platform/PhotoLibrary/BlockFile.hpp"
#include "Platform/PhotoLibrary/ExifImageFormat.hpp"
#include "Platform/PhotoLibrary/JpegSegments.hpp"
#include "Platform/PhotoLibrary/MediaBoxReader.hpp"
#include "Platform/PhotoLibrary/MediaBoxes.hpp"
#include "Platform/PhotoLibrary/TiffTags.hpp"
#include "Platform/PhotoLibrary/XmpDates.hpp"
#include "TavoLogging/AppLogger.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavo {

namespace {

// Subtracting this turns a movie header's count from 1904 into seconds since 1970.
constexpr std::int64_t kSecondsFrom1904To1970 = 2082844800;
// 1990-01-01 00:00:00 UTC: no camera that records movies dates one earlier.
constexpr double kEarliestPlausibleMovieSecondsSince1970 = 631152000;

// Created once and never destroyed, so logging stays usable while other statics are torn down at
// exit.
const AppLogger& photoMetadataLog() {
    static const auto* l = new AppLogger("photolibrary");
    return *l;
}

// Accepts exactly `length` ASCII digits at `position` and no sign, which from_chars alone would
// take; for example, "05" at 1 in "+05:00" gives 5, and false comes back when the span runs past
// the end.
bool parseDigits(std::string_view text, std::size_t position, std::size_t length, int& value) {
    if (position + length > text.size()) return false;
    const char* first = text.data() + position;
    for (std::size_t i = 0; i < length; ++i) {
        if (first[i] < '0' || first[i] > '9') return false;
    }
    return std::from_chars(first, first + length, value).ec == std::errc{};
}

// "+02:00", "+0200", "-05:00", "Z"; nullopt when absent or malformed.
std::optional<int> offsetSeconds(std::string_view offset) {
    while (!offset.empty() && (offset.back() == ' ' || offset.back() == '\0')) offset.remove_suffix(1);
    // Trailing spaces and NULs, as fixed-width Exif fields carry them, are stripped above, so a
    // padded "Z" still means UTC.
    if (offset == "Z") return 0;
    // Only "+hh:mm" (six characters) or "+hhmm" (five) pass: "-05:00" gives -18000, and "+0200"
    // reads its minutes at index 3 and gives 7200.
    if (offset.size() != 6 && offset.size() != 5) return std::nullopt;
    const int sign = offset[0] == '+' ? 1 : offset[0] == '-' ? -1 : 0;
    if (sign == 0) return std::nullopt;
    int hours = 0;
    int minutes = 0;
    if (!parseDigits(offset, 1, 2, hours)) return std::nullopt;
    const std::size_t minutesAt = offset.size() == 6 ? 4 : 3;
    if (offset.size() == 6 && offset[3] != ':') return std::nullopt;
    if (!parseDigits(offset, minutesAt, 2, minutes)) return std::nullopt;
    if (hours > 18 || minutes > 59) return std::nullopt;
    return sign * (hours * 3600 + minutes * 60);
}

std::optional<Date> exifCaptureDate(const TiffTags& exif, const Calendar& calendar) {
    return parseExifDate(exif.dateTimeOriginal, exif.subSecTimeOriginal, exif.offsetTimeOriginal, calendar);
}

// The date the file was last written, which some cameras leave as the only one.
std::optional<Date> exifFileDate(const TiffTags& exif, const Calendar& calendar) {
    return parseExifDate(exif.dateTime, exif.subSecTime, exif.offsetTime, calendar);
}

// The capture date of a JPEG or TIFF-based file: EXIF, then XMP.
std::optional<Date> captureDateOf(const TiffTags& exif, const XmpDates& xmp, const Calendar& calendar) {
    // Order: Exif DateTimeOriginal, XMP DateTimeOriginal, XMP DateCreated, Exif DateTime, then XMP
    // CreateDate; the first that parses wins, so a malformed field falls through to the next.
    if (auto date = exifCaptureDate(exif, calendar)) return date;
    for (const std::string& text : {xmp.dateTimeOriginal, xmp.dateCreated}) {
        if (auto date = parseXmpDate(text, calendar)) return date;
    }
    if (auto date = exifFileDate(exif, calendar)) return date;
    return parseXmpDate(xmp.createDate, calendar);
}

// The Exif pixel size, for files whose own headers do not say.
void takeExifSizeWhenUnsaid(const TiffTags& exif, PhotoMetadata& metadata) {
    // Both values are replaced when either is unset, so a header's width never pairs with Exif's
    // height; absent Exif dimensions leave 0.
    if (metadata.pixelWidth > 0 && metadata.pixelHeight > 0) return;
    metadata.pixelWidth = exif.pixelXDimension.value_or(0);
    metadata.pixelHeight = exif.pixelYDimension.value_or(0);
}

// A movie header's creation time counts from 1904 and 0 means "not set".
// Firmware that writes seconds since 1970 into it gives dates before 1970, and
// a garbled one dates far ahead; neither is when the movie was taken.
std::optional<Date> plausibleMovieDate(std::uint64_t since1904, const std::filesystem::path& file) {
    if (since1904 == 0) return std::nullopt;
    // Larger counts are never converted, which keeps seconds-to-microseconds within a 64-bit
    // count; they go straight to the log.
    constexpr std::uint64_t kLatestWritten = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1'000'000);
    const Date earliest = dateFromSecondsSince1970(kEarliestPlausibleMovieSecondsSince1970);
    // Up to 24 hours past the current time is still accepted.
    const Date latest = systemNow() + std::chrono::hours(24);
    if (since1904 <= kLatestWritten) {
        // Firmware writing 1,700,000,000 as a 1970-based count gives 1,700,000,000 - 2,082,844,800
        // = -382,844,800, before the earliest bound, so it is logged and dropped.
        const auto since1970 = static_cast<std::int64_t>(since1904) - kSecondsFrom1904To1970;
        const Date date{std::chrono::seconds(since1970)};
        if (date >= earliest && date <= latest) return date;
    }
    TAVO_LOG_INFO(photoMetadataLog(), "readPhotoMetadata(_:calendar:)",
                  file.filename().string() + ": its movie header gives " + std::to_string(since1904) +
                      " seconds since 1904, which no camera clock gives; the camera's capture time stands");
    return std::nullopt;
}

// A file open for reading, closed when this goes.
class OpenFile {
public:
    // O_CLOEXEC keeps the descriptor out of any program this process execs; a failed open leaves
    // fd_ at -1, which callers check.
    explicit OpenFile(const std::filesystem::path& file) : fd_(::open(file.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    int fd() const { return fd_; }

private:
    int fd_;
};

// The first bytes of the file, which tell its format; fewer when it is shorter.
std::vector<std::uint8_t> headOf(BlockFile& file) {
    // At most 12 bytes; a shorter file yields a shorter buffer, and a failed read yields an empty
    // one.
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(12, file.size())));
    if (!file.read(0, head)) head.clear();
    return head;
}

XmpDates xmpDatesAt(ByteSource& source, const std::optional<ByteRange>& packet) {
    if (!packet) return {};
    // Only the leading kMaxPacketBytes of an oversized packet are scanned; a failed read gives no
    // dates at all.
    std::string text(static_cast<std::size_t>(std::min<std::uint64_t>(packet->length, XmpDates::kMaxPacketBytes)), '\0');
    if (!source.read(packet->offset, std::span(reinterpret_cast<std::uint8_t*>(text.data()), text.size()))) return {};
    return scanXmpDates(text);
}

TiffTags tiffTagsAt(ByteSource& source, const std::optional<ByteRange>& tiff) {
    if (!tiff) return {};
    return readTiffTags(source, tiff->offset, tiff->offset + tiff->length);
}

void readJpeg(BlockFile& file, const Calendar& calendar, PhotoMetadata& metadata) {
    const JpegSegments segments = readJpegSegments(file, 0, file.size());
    const TiffTags exif = tiffTagsAt(file, segments.exif);
    // Dimensions come from the JPEG frame header; Exif fills them in only when either is zero or
    // below.
    metadata.pixelWidth = segments.width;
    metadata.pixelHeight = segments.height;
    takeExifSizeWhenUnsaid(exif, metadata);
    metadata.creationDate = captureDateOf(exif, xmpDatesAt(file, segments.xmp), calendar);
}

// A TIFF's full-resolution image: the last image marked as such (IFD0 or a
// sub-image), the first one stored other than as an embedded JPEG winning;
// IFD0 when none is marked.
const TiffImage& primaryImage(const TiffTags& tags) {
    const TiffImage* primary = &tags.mainImage;
    // Returns whether to keep looking: images marked non-zero are skipped, a full-resolution one
    // is taken, and the walk goes on only if it was an embedded JPEG, so a later full-resolution
    // image replaces it.
    const auto consider = [&](const TiffImage& image) {
        if (image.newSubfileType != 0) return true;
        primary = &image;
        return image.jpegInterchange;
    };
    // If IFD0 is a full-resolution non-JPEG, the sub-images are never seen; with IFD0 marked
    // non-zero, sub-image 1 a full-resolution JPEG and sub-image 2 a full-resolution raw, the walk
    // takes 1, then 2, and stops.
    if (consider(tags.mainImage)) {
        for (const TiffImage& image : tags.subImages) {
            if (!consider(image)) break;
        }
    }
    return *primary;
}

// An RW2 file keeps its Exif in its embedded preview JPEG: the date fields
// its own IFDs leave unsaid come from there. The preview is read as a JPEG
// and nothing else, and its own previews are not followed.
void fillFromPreview(BlockFile& file, TiffTags& tags) {
    // IFD0's date is the RAW format's own tag, not the Exif one.
    tags.dateTime.clear();
    // With dateTime cleared, an RW2 without a preview can date only from its Exif capture fields
    // or XMP.
    if (!tags.previewJpeg) return;
    const ByteRange& preview = *tags.previewJpeg;
    const TiffTags exif = tiffTagsAt(file, readJpegSegments(file, preview.offset, preview.offset + preview.length).exif);
    for (auto field : {&TiffTags::dateTimeOriginal, &TiffTags::subSecTimeOriginal, &TiffTags::offsetTimeOriginal,
                       &TiffTags::dateTime, &TiffTags::subSecTime, &TiffTags::offsetTime}) {
        // Only fields the RAW's own IFDs left empty are copied, through pointers to members; a
        // field they set is kept even when the preview differs.
        if ((tags.*field).empty()) tags.*field = exif.*field;
    }
}

void readTiffBased(ExifImageFormat format, BlockFile& file, const Calendar& calendar, PhotoMetadata& metadata) {
    TiffTags tags = readTiffTags(file, 0, file.size());
    switch (format) {
        case ExifImageFormat::tiff: {
            const TiffImage& primary = primaryImage(tags);
            metadata.pixelWidth = primary.width;
            metadata.pixelHeight = primary.length;
            break;
        }
        case ExifImageFormat::orf:
            metadata.pixelWidth = tags.mainImage.width;
            metadata.pixelHeight = tags.mainImage.length;
            break;
        case ExifImageFormat::rw2:
            // RW2 takes its size from the sensor tags rather than from an image IFD.
            metadata.pixelWidth = tags.sensorWidth;
            metadata.pixelHeight = tags.sensorHeight;
            fillFromPreview(file, tags);
            break;
        case ExifImageFormat::cr2:  // its Exif size is the one it gives
        case ExifImageFormat::jpeg:
        case ExifImageFormat::none: break;
    }
    // For CR2 and the formats without a case, the size comes only from Exif here.
    takeExifSizeWhenUnsaid(tags, metadata);
    metadata.creationDate = captureDateOf(tags, xmpDatesAt(file, tags.xmp), calendar);
}

// A HEIF still's Exif item: the same TIFF reader as every other Exif.
void readHeifExif(const std::vector<std::uint8_t>& tiff, const Calendar& calendar, PhotoMetadata& metadata) {
    MemoryBytes source(tiff);
    const TiffTags exif = readTiffTags(source, 0, source.size());
    // No XMP is read for HEIF, so the Exif capture date is tried first and then the file's
    // last-written date.
    metadata.creationDate = exifCaptureDate(exif, calendar);
    if (!metadata.creationDate) metadata.creationDate = exifFileDate(exif, calendar);
    // Runs after readBoxes stored the box sizes, so Exif fills them only when the boxes gave none.
    takeExifSizeWhenUnsaid(exif, metadata);
}

void readBoxes(const BlockFile& opened, const std::filesystem::path& file, const Calendar& calendar,
               PhotoMetadata& metadata, ReadCost& cost) {
    // The boxes are read by descriptor, outside BlockFile's accounting, so their cost is added to
    // the total by hand.
    const MediaBoxes boxes = readMediaBoxes(opened.fd(), opened.size());
    cost.reads += boxes.cost.reads;
    cost.bytes += boxes.cost.bytes;
    if (boxes.cutShort) {
        TAVO_LOG_WARNING(photoMetadataLog(), "readPhotoMetadata(_:calendar:)",
                         file.filename().string() + " has more boxes than any camera writes; only its first " +
                             std::to_string(MediaBoxReader::kMaxHeaders) + " were read");
    }
    metadata.pixelWidth = boxes.pixelWidth;
    metadata.pixelHeight = boxes.pixelHeight;
    if (!boxes.exif.empty()) readHeifExif(boxes.exif, calendar, metadata);
    // A movie header's date counts only when no Exif date was found.
    if (!metadata.creationDate && boxes.movieCreatedSince1904) {
        metadata.creationDate = plausibleMovieDate(*boxes.movieCreatedSince1904, file);
    }
}

}  // namespace

std::optional<Date> parseExifDate(std::string_view dateTime, std::string_view subSeconds, std::string_view offset,
                                  const Calendar& calendar) {
    while (!dateTime.empty() && (dateTime.back() == ' ' || dateTime.back() == '\0')) dateTime.remove_suffix(1);
    // Only the fixed 19-character form "YYYY:MM:DD hh:mm:ss" passes, once trailing spaces and NULs
    // are trimmed.
    if (dateTime.size() != 19 || dateTime[4] != ':' || dateTime[7] != ':' || dateTime[10] != ' ' || dateTime[13] != ':' ||
        dateTime[16] != ':') {
        return std::nullopt;
    }
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!parseDigits(dateTime, 0, 4, year) || !parseDigits(dateTime, 5, 2, month) || !parseDigits(dateTime, 8, 2, day) ||
        !parseDigits(dateTime, 11, 2, hour) || !parseDigits(dateTime, 14, 2, minute) ||
        !parseDigits(dateTime, 17, 2, second)) {
        return std::nullopt;
    }
    // Second 60 allows a leap second; whether, say, day 31 exists in the month is left to
    // calendar.date, whose empty result is passed on.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    // Sub-seconds become microseconds from their leading digits: "25" gives 2*100000 + 5*10000 =
    // 250000; digits past the sixth, and everything after a non-digit, are ignored.
    std::int64_t micros = 0;
    std::int64_t scale = 100000;
    for (char c : subSeconds) {
        if (c < '0' || c > '9') break;
        micros += (c - '0') * scale;
        scale /= 10;
        if (scale == 0) break;
    }
    const DateComponents fields{year, month, day, hour, minute, second, micros};
    // With an offset the fields are read as UTC and shifted back, so 10:00:00 at "+02:00" becomes
    // 08:00:00 UTC; without one they are read in the caller's calendar.
    if (const auto seconds = offsetSeconds(offset)) {
        const auto utc = Calendar::utc().date(fields);
        if (!utc) return std::nullopt;
        return *utc - std::chrono::seconds(*seconds);
    }
    return calendar.date(fields);
}

std::optional<Date> parseXmpDate(std::string_view text, const Calendar& calendar) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    // "YYYY-MM-DDThh:mm", then optional ":ss", ".s…" and a zone.
    if (text.size() < 16 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':') return std::nullopt;
    // The ISO form is rewritten into the Exif form so that parseExifDate does the checking:
    // "…T14:30+02:00" becomes "…14:30:00" with the offset "+02:00".
    std::string dateTime(text.substr(0, 16));
    dateTime[4] = dateTime[7] = ':';
    dateTime[10] = ' ';
    std::size_t at = 16;
    if (at < text.size() && text[at] == ':') {
        // The colon and the two characters after it are taken as given; parseExifDate refuses them
        // if they are not digits.
        dateTime += text.substr(at, 3);
        at += 3;
    } else {
        dateTime += ":00";
    }
    std::string_view subSeconds;
    if (at < text.size() && text[at] == '.') {
        // Sub-seconds run to the first non-digit or to the end: "…:05.123Z" gives "123" and leaves
        // "Z" as the zone.
        const std::size_t digits = text.find_first_not_of("0123456789", at + 1);
        subSeconds = text.substr(at + 1, (digits == std::string_view::npos ? text.size() : digits) - at - 1);
        at += 1 + subSeconds.size();
    }
    const std::string_view offset = text.substr(std::min(at, text.size()));
    // A zone that offsetSeconds cannot read fails the whole date rather than falling back to the
    // calendar; only an absent zone uses the calendar.
    if (!offset.empty() && !offsetSeconds(offset)) return std::nullopt;
    return parseExifDate(dateTime, subSeconds, offset, calendar);
}

PhotoMetadata readPhotoMetadata(const std::filesystem::path& file, const Calendar& calendar) {
    ReadCost cost;
    return readPhotoMetadata(file, calendar, cost);
}

PhotoMetadata readPhotoMetadata(const std::filesystem::path& file, const Calendar& calendar, ReadCost& cost) {
    PhotoMetadata metadata;
    const OpenFile opened(file);
    struct stat info {};
    // A missing, unreadable or non-regular file, such as a directory or pipe, gives empty
    // metadata: zero size and no date.
    if (opened.fd() < 0 || ::fstat(opened.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return metadata;
    BlockFile blocks(opened.fd(), static_cast<std::uint64_t>(info.st_size));
    // The file's first bytes decide, never its name.
    const ExifImageFormat format = exifImageFormat(headOf(blocks));
    if (format == ExifImageFormat::jpeg) {
        readJpeg(blocks, calendar, metadata);
    } else if (format != ExifImageFormat::none) {
        readTiffBased(format, blocks, calendar, metadata);
    }
    // Taken before readBoxes, which adds the box reader's reads on top; assigning it afterwards
    // would drop them.
    cost = blocks.cost();
    if (format == ExifImageFormat::none) readBoxes(blocks, file, calendar, metadata, cost);
    // Any negative dimension resets both to 0, so callers only ever see non-negative sizes.
    if (metadata.pixelWidth < 0 || metadata.pixelHeight < 0) metadata.pixelWidth = metadata.pixelHeight = 0;
    return metadata;
}

std::optional<Date> fileModificationTime(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    // stat follows symbolic links; the nanoseconds are truncated to whole microseconds.
    const auto since1970 = std::chrono::seconds(info.st_mtim.tv_sec) +
                           std::chrono::duration_cast<Microseconds>(std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    return Date(std::chrono::duration_cast<Microseconds>(since1970));
}

}  // namespace tavo
