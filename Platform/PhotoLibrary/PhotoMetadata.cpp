#include "Platform/PhotoLibrary/PhotoMetadata.hpp"

#include "Platform/PhotoLibrary/ExifImageFormat.hpp"
#include "Platform/PhotoLibrary/MediaBoxReader.hpp"
#include "Platform/PhotoLibrary/MediaBoxes.hpp"
#include "TavoLogging/AppLogger.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <mutex>
#include <string>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// exiv2 0.27 still hands out std::auto_ptr; the deprecation is its own, not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace tavo {

namespace {

constexpr std::int64_t kSecondsFrom1904To1970 = 2082844800;
// 1990-01-01 00:00:00 UTC: no camera that records movies dates one earlier.
constexpr double kEarliestPlausibleMovieSecondsSince1970 = 631152000;

const AppLogger& photoMetadataLog() {
    static const auto* l = new AppLogger("photolibrary");
    return *l;
}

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
    if (offset == "Z") return 0;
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

// The text of one EXIF or XMP entry; empty when absent or unreadable.
template <typename Key, typename Data>
std::string metadatumText(const Data& data, const char* key) {
    try {
        const auto found = data.findKey(Key(key));
        if (found == data.end()) return {};
        return found->toString();
    } catch (const Exiv2::AnyError&) {
        return {};
    }
}

std::string exifText(const Exiv2::ExifData& data, const char* key) { return metadatumText<Exiv2::ExifKey>(data, key); }
std::string xmpText(const Exiv2::XmpData& data, const char* key) { return metadatumText<Exiv2::XmpKey>(data, key); }

std::int64_t exifNumber(const Exiv2::ExifData& data, const char* key) {
    try {
        const auto found = data.findKey(Exiv2::ExifKey(key));
        if (found == data.end() || found->count() == 0) return 0;
        return found->toLong();
    } catch (const Exiv2::AnyError&) {
        return 0;
    }
}

std::optional<Date> exifCaptureDate(const Exiv2::ExifData& exif, const Calendar& calendar) {
    return parseExifDate(exifText(exif, "Exif.Photo.DateTimeOriginal"), exifText(exif, "Exif.Photo.SubSecTimeOriginal"),
                         exifText(exif, "Exif.Photo.OffsetTimeOriginal"), calendar);
}

// The date the file was last written, which some cameras leave as the only one.
std::optional<Date> exifFileDate(const Exiv2::ExifData& exif, const Calendar& calendar) {
    return parseExifDate(exifText(exif, "Exif.Image.DateTime"), exifText(exif, "Exif.Photo.SubSecTime"),
                         exifText(exif, "Exif.Photo.OffsetTime"), calendar);
}

// The capture date of whatever exiv2 read: EXIF (JPEG, HEIF, the TIFF-based
// RAW formats, CR3), then XMP.
std::optional<Date> captureDateOf(const Exiv2::Image& image, const Calendar& calendar) {
    const Exiv2::ExifData& exif = image.exifData();
    const Exiv2::XmpData& xmp = image.xmpData();
    if (auto date = exifCaptureDate(exif, calendar)) return date;
    for (const char* key : {"Xmp.exif.DateTimeOriginal", "Xmp.photoshop.DateCreated"}) {
        if (auto date = parseXmpDate(xmpText(xmp, key), calendar)) return date;
    }
    if (auto date = exifFileDate(exif, calendar)) return date;
    return parseXmpDate(xmpText(xmp, "Xmp.xmp.CreateDate"), calendar);
}

// A movie header's creation time counts from 1904 and 0 means "not set".
// Firmware that writes seconds since 1970 into it gives dates before 1970, and
// a garbled one dates far ahead; neither is when the movie was taken.
std::optional<Date> plausibleMovieDate(std::uint64_t since1904, const std::filesystem::path& file) {
    if (since1904 == 0) return std::nullopt;
    constexpr std::uint64_t kLatestWritten = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max() / 1'000'000);
    const Date earliest = dateFromSecondsSince1970(kEarliestPlausibleMovieSecondsSince1970);
    const Date latest = systemNow() + std::chrono::hours(24);
    if (since1904 <= kLatestWritten) {
        const auto since1970 = static_cast<std::int64_t>(since1904) - kSecondsFrom1904To1970;
        const Date date{std::chrono::seconds(since1970)};
        if (date >= earliest && date <= latest) return date;
    }
    TAVO_LOG_INFO(photoMetadataLog(), "readPhotoMetadata(_:calendar:)",
                  file.filename().string() + ": its movie header gives " + std::to_string(since1904) +
                      " seconds since 1904, which no camera clock gives; the camera's capture time stands");
    return std::nullopt;
}

// exiv2's own warnings would go to stderr; its XMP toolkit must be set up once
// before files are read from more than one thread. Its ISO-BMFF reader stays
// off: box-structured files are ours to read.
void prepareExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// The first bytes of the file, which tell its format; fewer when it is shorter.
std::vector<std::uint8_t> headOf(const std::filesystem::path& file) {
    std::vector<std::uint8_t> head(12);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t got = ::pread(fd, head.data(), head.size(), 0);
    ::close(fd);
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return head;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// exiv2's reader of that one format, so the file cannot steer it into another.
Exiv2::Image::AutoPtr exifImage(ExifImageFormat format, const std::filesystem::path& file) {
    Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(file.string()));
    switch (format) {
        case ExifImageFormat::jpeg: return Exiv2::Image::AutoPtr(new Exiv2::JpegImage(io, false));
        case ExifImageFormat::tiff: return Exiv2::Image::AutoPtr(new Exiv2::TiffImage(io, false));
        case ExifImageFormat::canonRaw2: return Exiv2::Image::AutoPtr(new Exiv2::Cr2Image(io, false));
        case ExifImageFormat::olympusRaw: return Exiv2::Image::AutoPtr(new Exiv2::OrfImage(io, false));
        case ExifImageFormat::panasonicRaw: return Exiv2::Image::AutoPtr(new Exiv2::Rw2Image(io));
        case ExifImageFormat::none: break;
    }
    return Exiv2::Image::AutoPtr();
}
#pragma GCC diagnostic pop

// JPEG and the TIFF-based RAW formats: exiv2 reads the file.
void readExifImage(ExifImageFormat format, const std::filesystem::path& file, const Calendar& calendar,
                   PhotoMetadata& metadata) {
    try {
        auto image = exifImage(format, file);
        if (image.get() == nullptr) return;
        image->readMetadata();
        metadata.pixelWidth = image->pixelWidth();
        metadata.pixelHeight = image->pixelHeight();
        if (metadata.pixelWidth <= 0 || metadata.pixelHeight <= 0) {
            metadata.pixelWidth = exifNumber(image->exifData(), "Exif.Photo.PixelXDimension");
            metadata.pixelHeight = exifNumber(image->exifData(), "Exif.Photo.PixelYDimension");
        }
        metadata.creationDate = captureDateOf(*image, calendar);
    } catch (const Exiv2::AnyError&) {
        // A damaged file: it tells nothing.
    } catch (const std::exception&) {
    }
}

// A HEIF still's Exif item goes to exiv2's Exif (TIFF) parser, the road
// every JPEG's Exif takes; nothing else of the file reaches exiv2.
void readHeifExif(const std::vector<std::uint8_t>& tiff, const Calendar& calendar, PhotoMetadata& metadata) {
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, tiff.data(), static_cast<std::uint32_t>(tiff.size()));
        metadata.creationDate = exifCaptureDate(exif, calendar);
        if (!metadata.creationDate) metadata.creationDate = exifFileDate(exif, calendar);
        if (metadata.pixelWidth <= 0 || metadata.pixelHeight <= 0) {
            metadata.pixelWidth = exifNumber(exif, "Exif.Photo.PixelXDimension");
            metadata.pixelHeight = exifNumber(exif, "Exif.Photo.PixelYDimension");
        }
    } catch (const Exiv2::AnyError&) {
    } catch (const std::exception&) {
    }
}

}  // namespace

std::optional<Date> parseExifDate(std::string_view dateTime, std::string_view subSeconds, std::string_view offset,
                                  const Calendar& calendar) {
    while (!dateTime.empty() && (dateTime.back() == ' ' || dateTime.back() == '\0')) dateTime.remove_suffix(1);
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
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) {
        return std::nullopt;
    }
    std::int64_t micros = 0;
    std::int64_t scale = 100000;
    for (char c : subSeconds) {
        if (c < '0' || c > '9') break;
        micros += (c - '0') * scale;
        scale /= 10;
        if (scale == 0) break;
    }
    const DateComponents fields{year, month, day, hour, minute, second, micros};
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
    std::string dateTime(text.substr(0, 16));
    dateTime[4] = dateTime[7] = ':';
    dateTime[10] = ' ';
    std::size_t at = 16;
    if (at < text.size() && text[at] == ':') {
        dateTime += text.substr(at, 3);
        at += 3;
    } else {
        dateTime += ":00";
    }
    std::string_view subSeconds;
    if (at < text.size() && text[at] == '.') {
        const std::size_t digits = text.find_first_not_of("0123456789", at + 1);
        subSeconds = text.substr(at + 1, (digits == std::string_view::npos ? text.size() : digits) - at - 1);
        at += 1 + subSeconds.size();
    }
    const std::string_view offset = text.substr(std::min(at, text.size()));
    if (!offset.empty() && !offsetSeconds(offset)) return std::nullopt;
    return parseExifDate(dateTime, subSeconds, offset, calendar);
}

PhotoMetadata readPhotoMetadata(const std::filesystem::path& file, const Calendar& calendar) {
    prepareExiv2();
    PhotoMetadata metadata;
    // The file's first bytes decide, never its name: exiv2 reads only JPEG
    // and TIFF-based files; box-structured ones are read by our own reader,
    // whose cost is bounded by the headers it reads.
    const std::vector<std::uint8_t> head = headOf(file);
    const ExifImageFormat format = exifImageFormat(head);
    if (format != ExifImageFormat::none) {
        readExifImage(format, file, calendar, metadata);
    } else {
        const MediaBoxes boxes = readMediaBoxes(file);
        if (boxes.cutShort) {
            TAVO_LOG_WARNING(photoMetadataLog(), "readPhotoMetadata(_:calendar:)",
                             file.filename().string() + " has more boxes than any camera writes; only its first " +
                                 std::to_string(MediaBoxReader::kMaxHeaders) + " were read");
        }
        metadata.pixelWidth = boxes.pixelWidth;
        metadata.pixelHeight = boxes.pixelHeight;
        if (!boxes.exif.empty()) readHeifExif(boxes.exif, calendar, metadata);
        if (!metadata.creationDate && boxes.movieCreatedSince1904) {
            metadata.creationDate = plausibleMovieDate(*boxes.movieCreatedSince1904, file);
        }
    }
    if (metadata.pixelWidth < 0 || metadata.pixelHeight < 0) metadata.pixelWidth = metadata.pixelHeight = 0;
    return metadata;
}

std::optional<Date> fileModificationTime(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    const auto since1970 = std::chrono::seconds(info.st_mtim.tv_sec) +
                           std::chrono::duration_cast<Microseconds>(std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    return Date(std::chrono::duration_cast<Microseconds>(since1970));
}

}  // namespace tavo
