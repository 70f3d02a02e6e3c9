/*
 * Turns the camera's two date texts, day-folder names and compact item stamps, into dates of the
 * current calendar. Both paths cut the text into fields, parse each one with number, and keep them
 * only if realDate finds a real date and time with no rollover. Any failure logs one warning
 * through warn and gives nothing, never an error. captureTimeFromCompact does the work for item
 * stamps, and dateFromCompact and clockReadingFromCompact each call it and keep one half of its
 * result.
 */
#include "VuvaCameraRemote/VuvaDates.hpp"

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/CivilTime.hpp"
#include "TavoRuntime/UnicodeText.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo {
namespace {

// An optional sign and one or more ASCII digits, nothing else, within 64 bits.
std::optional<std::int64_t> number(std::string_view field) {
    // A leading '+' or '-' is removed first so the digit test below sees digits only; '+' leaves
    // the value positive.
    bool negative = false;
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
        negative = field.front() == '-';
        field.remove_prefix(1);
    }
    // Refuses empty text, a lone sign, a second sign, and any space or other non-digit.
    if (field.empty() || field.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t magnitude = 0;
    // The magnitude is parsed unsigned so that the magnitude of INT64_MIN, one above INT64_MAX,
    // still fits; text beyond 2^64 - 1 fails with an error code.
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), magnitude);
    if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
    constexpr std::uint64_t maxPositive = static_cast<std::uint64_t>(INT64_MAX);
    if (!negative && magnitude > maxPositive) return std::nullopt;
    if (negative && magnitude > maxPositive + 1) return std::nullopt;
    // Negating INT64_MAX + 1 as int64 would overflow, so that magnitude maps straight to
    // INT64_MIN: '-9223372036854775808' gives INT64_MIN, while '9223372036854775808' is refused
    // above.
    if (negative) return magnitude == maxPositive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

// The date of fields that form a real Gregorian date and time; nothing rolls over.
// Years before 1 are refused.
std::optional<Date> realDate(std::int64_t year, std::int64_t month, std::int64_t day, std::int64_t hour,
                             std::int64_t minute, std::int64_t second) {
    if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
    // The month is already known to be 1..12 here. Example: 2023-02-29 fails since February 2023
    // has 28 days, while 2024-02-29 passes.
    if (day > static_cast<std::int64_t>(civil::daysInMonth(year, static_cast<unsigned>(month)))) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    return Calendar::current().date({year, month, day, hour, minute, second, 0});
}

void warn(std::string_view function, const std::string& message) { TAVO_LOG_WARNING(vuvaLog(), function, message); }

}  // namespace

std::optional<Date> dateFromFolderName(std::string_view name) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // Splits on '-' and drops empty pieces, so '2024--05-01' and '-2024-05-01' both give 2024, 05,
    // 01; an empty name gives no pieces and so a warning.
    while (start <= name.size()) {
        const std::size_t dash = name.find('-', start);
        const std::size_t end = dash == std::string_view::npos ? name.size() : dash;
        if (end > start) pieces.push_back(name.substr(start, end - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    std::optional<std::int64_t> fields[3];
    // Exactly three pieces are needed, so '2024-05' or '2024-05-01-x' fail before any parse; the
    // loop stops at the first piece that is not a number.
    bool numeric = pieces.size() == 3;
    for (std::size_t i = 0; numeric && i < 3; ++i) {
        fields[i] = number(pieces[i]);
        numeric = fields[i].has_value();
    }
    const std::string quoted = "Camera folder name '" + std::string(name) + "'";
    if (!numeric) {
        warn("date(fromFolderName:)", quoted + " is not YYYY-MM-DD; the group gets no date");
        return std::nullopt;
    }
    // Example: '2024-5-1' gives fields 2024, 5, 1 and that day at 00:00:00.
    auto date = realDate(*fields[0], *fields[1], *fields[2], 0, 0, 0);
    if (!date) warn("date(fromFolderName:)", quoted + " is not a real calendar date; the group gets no date");
    return date;
}

std::optional<ListedCaptureTime> captureTimeFromCompact(std::string_view text) {
    const std::string quoted = "Camera item date '" + std::string(text) + "'";
    // The length test comes first so index 8 and every range below stay in bounds; text past the
    // fifteenth character is never read.
    if (text.size() < 15 || text[8] != 'T') {
        warn("date(fromCompact:)", quoted + " is not YYYYMMDDTHHMMSS; the asset gets no capture date");
        return std::nullopt;
    }
    // Offset and length of each field, skipping the 'T' at 8: '20240501T134502' gives 2024, 05,
    // 01, 13, 45, 02.
    const std::pair<std::size_t, std::size_t> ranges[] = {{0, 4}, {4, 2}, {6, 2}, {9, 2}, {11, 2}, {13, 2}};
    std::int64_t fields[6] = {};
    for (std::size_t i = 0; i < 6; ++i) {
        const auto value = number(text.substr(ranges[i].first, ranges[i].second));
        if (!value) {
            warn("date(fromCompact:)", quoted + " has a non-numeric field; the asset gets no capture date");
            return std::nullopt;
        }
        fields[i] = *value;
    }
    const auto date = realDate(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
    if (!date) {
        warn("date(fromCompact:)", quoted + " is not a real calendar date; the asset gets no capture date");
        return std::nullopt;
    }
    // The reading keeps the fields as written, with no zone; the date is the time they name in the
    // current calendar.
    return ListedCaptureTime{DateComponents{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], std::nullopt},
                             *date};
}

std::optional<Date> dateFromCompact(std::string_view text) {
    const auto listed = captureTimeFromCompact(text);
    return listed ? std::optional<Date>(listed->date) : std::nullopt;
}

std::optional<DateComponents> clockReadingFromCompact(std::string_view text) {
    const auto listed = captureTimeFromCompact(text);
    return listed ? std::optional<DateComponents>(listed->reading) : std::nullopt;
}

}  // namespace tavo
