#pragma once

#include "TavoRuntime/Date.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tavo {

// Gregorian date and time fields. Missing fields are absent, not zero.
struct DateComponents {
    std::optional<std::int64_t> year;
    std::optional<std::int64_t> month;
    std::optional<std::int64_t> day;
    std::optional<std::int64_t> hour;
    std::optional<std::int64_t> minute;
    std::optional<std::int64_t> second;
    std::optional<std::int64_t> microsecond;

    friend bool operator==(const DateComponents&, const DateComponents&) = default;
};

// A Gregorian calendar bound to one explicit time zone (ICU). Cheap to copy;
// safe to use from several threads at once.
class Calendar {
public:
    // A calendar of the given IANA time-zone identifier ("UTC", "Europe/Berlin",
    // "GMT+0900"). Throws std::invalid_argument for an unknown identifier.
    explicit Calendar(const std::string& timeZoneIdentifier);

    // The calendar of the current time zone: the process's local zone, or the
    // zone set with setCurrentTimeZone.
    static Calendar current();
    static Calendar utc();

    // Fixes the zone that current() uses (tests pin it); nullopt returns to the
    // system's local zone. Throws std::invalid_argument for an unknown identifier.
    static void setCurrentTimeZone(std::optional<std::string> timeZoneIdentifier);

    const std::string& timeZoneIdentifier() const;

    // All fields of `date` in this calendar's zone.
    DateComponents components(Date date) const;

    // The date the fields name in this zone. Missing time fields count as the
    // start of the day; out-of-range fields roll over (31 February is 3 March in
    // a common year). Nullopt when year, month or day is missing or the fields
    // name no representable date.
    std::optional<Date> date(const DateComponents& components) const;

    // The first moment of the day on which `date` falls.
    Date startOfDay(Date date) const;

    // The zone's offset from UTC at `date`, in seconds (daylight saving included).
    std::int32_t secondsFromGMT(Date date) const;

    friend bool operator==(const Calendar& a, const Calendar& b) { return a.timeZoneIdentifier() == b.timeZoneIdentifier(); }

    struct Impl;  // opaque

private:
    std::shared_ptr<const Impl> impl_;
};

// Formats a date in the calendar's zone as "yyyy-MM-dd HH:mm:ss.SSSSSSZ"
// (for example 2025-03-07 14:05:09.123456+0100); locale independent.
std::string formatLogTimestamp(Date date, const Calendar& calendar);

// Reads that form back; the offset in the text fixes the instant. Nullopt when
// the text is not exactly that form or names no valid date and time.
std::optional<Date> parseLogTimestamp(std::string_view text);

// "yyyy-MM-dd" of the day on which `date` falls in the calendar's zone.
std::string formatDay(Date date, const Calendar& calendar);

}  // namespace tavo
