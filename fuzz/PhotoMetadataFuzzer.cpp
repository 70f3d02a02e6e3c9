// What the photo library reads of a camera file. The first byte chooses:
// even reads the rest as a file's embedded metadata (JPEG, a TIFF-based
// RAW format, HEIF, a movie, a damaged one, or none); odd reads it as the
// three EXIF date texts (date and time, sub-seconds, offset) separated by
// newlines. Neither may fail. A
// file may rightly give no date (the camera's capture time then stands in);
// one it gives lies within the calendar's years, and a date read from text
// without an offset names the fields it was read from.

#include "Platform/PhotoLibrary/PhotoMetadata.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace {

namespace fs = std::filesystem;

const fs::path& folder() {
    static const fs::path path = [] {
        std::string pattern = (fs::temp_directory_path() / "fuzz-photo-metadata-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    // Registered once the path stands, so it runs before the path is destroyed.
    static const bool removedAtExit = std::atexit([] {
        std::error_code ignored;
        fs::remove_all(folder(), ignored);
    }) == 0;
    (void)removedAtExit;
    return path;
}

void fuzzFile(std::string_view bytes) {
    const fs::path file = folder() / "DSC00001.JPG";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) std::abort();
    }
    const tavo::PhotoMetadata metadata = tavo::readPhotoMetadata(file, tavo::Calendar::utc());
    if (metadata.pixelWidth < 0 || metadata.pixelHeight < 0) std::abort();
    // Any date a file gives comes from four-digit years, give or take a zone.
    const tavo::Date earliest = tavo::distantPast() - std::chrono::hours(24);
    const tavo::Date end = tavo::dateFromSecondsSince1970(tavo::kEndOfStoredSecondsSince1970) + std::chrono::hours(24);
    if (metadata.creationDate && (*metadata.creationDate < earliest || *metadata.creationDate >= end)) std::abort();
}

std::string_view nextField(std::string_view& text) {
    const std::size_t end = text.find('\n');
    const std::string_view field = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return field;
}

int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

void fuzzDateTexts(std::string_view text) {
    const std::string_view dateTime = nextField(text);
    const std::string_view subSeconds = nextField(text);
    const std::string_view offset = nextField(text);
    const tavo::Calendar utc = tavo::Calendar::utc();
    const auto date = tavo::parseExifDate(dateTime, subSeconds, offset, utc);
    if (!date) return;
    if (dateTime.size() < 19) std::abort();

    // Without an offset, in UTC, a real calendar date of the Gregorian years
    // the calendar counts as such reads back as the fields it was made from.
    if (!offset.empty() || (!subSeconds.empty() && subSeconds[0] >= '0' && subSeconds[0] <= '9')) return;
    const int year = digitsAt(dateTime, 0, 4), month = digitsAt(dateTime, 5, 2), day = digitsAt(dateTime, 8, 2),
              hour = digitsAt(dateTime, 11, 2), minute = digitsAt(dateTime, 14, 2), second = digitsAt(dateTime, 17, 2);
    static constexpr int kDaysInMonth[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (year < 1600 || day > kDaysInMonth[month - 1] || (month == 2 && day == 29 && !leap) || second > 59) return;
    const tavo::DateComponents fields = utc.components(*date);
    const tavo::DateComponents expected{year, month, day, hour, minute, second, 0};
    if (!(fields == expected)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) {
        fuzzFile(rest);
    } else {
        fuzzDateTexts(rest);
    }
    return 0;
}
