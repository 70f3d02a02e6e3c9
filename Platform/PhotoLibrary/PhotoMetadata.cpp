#include "Platform/PhotoLibrary/PhotoMetadata.hpp"

#include <charconv>
#include <chrono>
#include <cmath>
#include <mutex>
#include <string>
#include <sys/stat.h>

// exiv2 0.27 still hands out std::auto_ptr; the deprecation is its own, not ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

namespace tavo {

namespace {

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

std::optional<Date> modificationTime(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) return std::nullopt;
    const auto since1970 = std::chrono::seconds(info.st_mtim.tv_sec) +
                           std::chrono::duration_cast<Microseconds>(std::chrono::nanoseconds(info.st_mtim.tv_nsec));
    return Date(std::chrono::duration_cast<Microseconds>(since1970));
}

std::string exifText(const Exiv2::ExifData& data, const char* key) {
    try {
        const auto found = data.findKey(Exiv2::ExifKey(key));
        if (found == data.end()) return {};
        return found->toString();
    } catch (const Exiv2::AnyError&) {
        return {};
    }
}

std::int64_t exifNumber(const Exiv2::ExifData& data, const char* key) {
    try {
        const auto found = data.findKey(Exiv2::ExifKey(key));
        if (found == data.end() || found->count() == 0) return 0;
        return found->toLong();
    } catch (const Exiv2::AnyError&) {
        return 0;
    }
}

// exiv2's own warnings would go to stderr; its XMP toolkit must be set up once
// before files are read from more than one thread.
void prepareExiv2() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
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

PhotoMetadata readPhotoMetadata(const std::filesystem::path& file, const Calendar& calendar) {
    prepareExiv2();
    PhotoMetadata metadata;
    try {
        auto image = Exiv2::ImageFactory::open(file.string());
        if (image.get() != nullptr) {
            image->readMetadata();
            const Exiv2::ExifData& exif = image->exifData();
            metadata.pixelWidth = image->pixelWidth();
            metadata.pixelHeight = image->pixelHeight();
            if (metadata.pixelWidth <= 0 || metadata.pixelHeight <= 0) {
                metadata.pixelWidth = exifNumber(exif, "Exif.Photo.PixelXDimension");
                metadata.pixelHeight = exifNumber(exif, "Exif.Photo.PixelYDimension");
            }
            metadata.creationDate = parseExifDate(exifText(exif, "Exif.Photo.DateTimeOriginal"),
                                                  exifText(exif, "Exif.Photo.SubSecTimeOriginal"),
                                                  exifText(exif, "Exif.Photo.OffsetTimeOriginal"), calendar);
            if (!metadata.creationDate) {
                metadata.creationDate = parseExifDate(exifText(exif, "Exif.Image.DateTime"),
                                                      exifText(exif, "Exif.Photo.SubSecTime"),
                                                      exifText(exif, "Exif.Photo.OffsetTime"), calendar);
            }
        }
    } catch (const Exiv2::AnyError&) {
        // Not a format exiv2 reads (a video, a damaged file): the file time stands in.
    } catch (const std::exception&) {
    }
    if (metadata.pixelWidth < 0 || metadata.pixelHeight < 0) metadata.pixelWidth = metadata.pixelHeight = 0;
    if (!metadata.creationDate) metadata.creationDate = modificationTime(file);
    return metadata;
}

}  // namespace tavo
