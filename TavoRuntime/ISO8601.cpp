/*
 * Converts Date microsecond counts to and from UTC internet date-time text. Formatting splits a
 * count into a civil day, a second of the day and leftover microseconds. Parsing checks a
 * fixed-position layout, reads an optional fraction and a zone, validates every field, and
 * rebuilds the microsecond count shifted by the zone offset.
 */
#include "TavoRuntime/ISO8601.hpp"

#include "TavoRuntime/CivilTime.hpp"

#include <fmt/format.h>

namespace tavo {
namespace {

struct UTCFields {
    civil::YearMonthDay day;
    std::int64_t secondOfDay;
    std::int64_t micros;
};

UTCFields utcFields(Date date) {
    const std::int64_t micros = date.time_since_epoch().count();
    // Floor division keeps the time fields non-negative before 1970: micros -1 gives seconds -1,
    // day -1 (1969-12-31), secondOfDay 86399 and micros 999999, which formats as 23:59:59.999999.
    const std::int64_t seconds = civil::floorDiv(micros, 1'000'000);
    return {civil::civilFromDays(civil::floorDiv(seconds, 86400)), civil::floorMod(seconds, 86400),
            civil::floorMod(micros, 1'000'000)};
}

std::string formatDateTime(const UTCFields& f) {
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", f.day.year, f.day.month, f.day.day, f.secondOfDay / 3600,
                       f.secondOfDay / 60 % 60, f.secondOfDay % 60);
}

// Fails when fewer than `count` characters remain or any of them is not an ASCII digit, so signs
// and spaces are rejected.
std::optional<std::int64_t> digits(std::string_view text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

enum class Fraction { forbidden, required };

std::optional<Date> parse(std::string_view text, Fraction fraction) {
    // yyyy-MM-ddTHH:mm:ss
    if (text.size() < 20) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') return std::nullopt;
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2),
               hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
    // The day limit depends on year and month, so Feb 29 passes only in leap years. A leap second
    // (60) is rejected.
    if (*month < 1 || *month > 12 || *day < 1 || *day > civil::daysInMonth(*year, static_cast<unsigned>(*month)) ||
        *hour > 23 || *minute > 59 || *second > 59) {
        return std::nullopt;
    }
    std::size_t at = 19;
    std::int64_t micros = 0;
    if (at < text.size() && text[at] == '.') {
        if (fraction == Fraction::forbidden) return std::nullopt;
        ++at;
        const std::size_t start = at;
        // The first fractional digit is worth 100000 microseconds, and each later digit is worth a
        // tenth as much.
        std::int64_t scale = 100'000;
        bool roundUp = false;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            const int digit = text[at] - '0';
            if (scale > 0) {
                micros += digit * scale;
                scale /= 10;
            } else if (at - start == 6) {
                roundUp = digit >= 5;
            }
            ++at;
        }
        if (at == start) return std::nullopt;
        // Rounding may reach 1000000 micros, as in ".9999995". That is correct because micros is
        // added to the whole count rather than to a field.
        if (roundUp) ++micros;
    } else if (fraction == Fraction::required) {
        return std::nullopt;
    }
    if (at >= text.size()) return std::nullopt;
    std::int64_t offsetSeconds = 0;
    if (text[at] == 'Z') {
        ++at;
    } else if (text[at] == '+' || text[at] == '-') {
        const std::int64_t sign = text[at] == '-' ? -1 : 1;
        ++at;
        const auto hours = digits(text, at, 2);
        if (!hours) return std::nullopt;
        at += 2;
        // The colon is optional, so both "+02:00" and "+0200" are read.
        if (at < text.size() && text[at] == ':') ++at;
        const auto minutes = digits(text, at, 2);
        if (!minutes || *hours > 23 || *minutes > 59) return std::nullopt;
        at += 2;
        // The offset is subtracted below: 14:00:00+02:00 becomes 12:00:00 UTC.
        offsetSeconds = sign * (*hours * 3600 + *minutes * 60);
    } else {
        return std::nullopt;
    }
    // Any trailing characters after the zone make the whole text invalid.
    if (at != text.size()) return std::nullopt;
    const std::int64_t days = civil::daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    return Date{Microseconds{seconds * 1'000'000 + micros}};
}

}  // namespace

std::string formatISO8601(Date date) { return formatDateTime(utcFields(date)) + "Z"; }

std::string formatISO8601WithFractionalSeconds(Date date) {
    const UTCFields fields = utcFields(date);
    return fmt::format("{}.{:06}Z", formatDateTime(fields), fields.micros);
}

std::optional<Date> parseISO8601(std::string_view text) { return parse(text, Fraction::forbidden); }

std::optional<Date> parseISO8601WithFractionalSeconds(std::string_view text) { return parse(text, Fraction::required); }

}  // namespace tavo
