/*
 * Maps instants to Gregorian fields and back in a named time zone through ICU, and formats and
 * parses the log timestamp form. Every Calendar of one zone shares a cached Impl whose single ICU
 * calendar is mutated by each query, so each query runs under that Impl's mutex. gZonesMutex
 * guards the cache and the zone override that current() reads. Parsing uses the civil day
 * arithmetic instead of ICU, because the offset in the text fixes the instant.
 */
#include "TavoRuntime/Calendar.hpp"

#include "TavoRuntime/CivilTime.hpp"
#include "TavoRuntime/ICUString.hpp"

#include <fmt/format.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <limits>
#include <map>
#include <mutex>
#include <stdexcept>

namespace tavo {

// Shared through the cache by every Calendar of one zone; identifier is the text the zone was
// asked for, and operator== compares it.
struct Calendar::Impl {
    std::string identifier;
    // ICU calendars are not thread-safe; one per time zone, used under the lock.
    mutable std::mutex mutex;
    std::unique_ptr<icu::GregorianCalendar> calendar;
};

namespace {

using icu_string::toUTF8;

// Process-wide state is never destroyed: the log writer's thread may still ask
// for calendars while static destructors run at exit.
std::mutex gZonesMutex;
std::optional<std::string>& currentZoneOverride() {
    static auto* zone = new std::optional<std::string>();
    return *zone;
}

std::shared_ptr<const Calendar::Impl> makeImpl(std::unique_ptr<icu::TimeZone> zone, std::string identifier) {
    UErrorCode status = U_ZERO_ERROR;
    auto calendar = std::make_unique<icu::GregorianCalendar>(zone.release(), status);  // adopts the zone
    if (U_FAILURE(status)) throw std::runtime_error("Cannot create a Gregorian calendar: " + std::string(u_errorName(status)));
    // Lenient mode is what lets date() carry out-of-range fields into the next unit, for example
    // minute 90 as an hour and 30 minutes later.
    calendar->setLenient(true);
    auto impl = std::make_shared<Calendar::Impl>();
    impl->identifier = std::move(identifier);
    impl->calendar = std::move(calendar);
    return impl;
}

// Calendars are cached by zone identifier: making an ICU calendar is costly and
// the log line timestamp asks for the current calendar on every call.
std::shared_ptr<const Calendar::Impl> implForIdentifier(const std::string& identifier) {
    // Entries are never removed, so each distinct zone keeps one calendar for the life of the
    // process.
    static auto& cache = *new std::map<std::string, std::shared_ptr<const Calendar::Impl>>();
    std::lock_guard lock(gZonesMutex);
    if (auto found = cache.find(identifier); found != cache.end()) return found->second;
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(identifier)));
    // ICU answers an unknown identifier with its Unknown zone rather than null, so both are
    // checked. A failed lookup throws without touching the cache and is retried on the next call.
    if (!zone || *zone == icu::TimeZone::getUnknown()) throw std::invalid_argument("Unknown time zone: " + identifier);
    auto impl = makeImpl(std::move(zone), identifier);
    cache.emplace(identifier, impl);
    return impl;
}

std::string localZoneIdentifier() {
    // Read once on first use, so a later change of the system's default zone is not seen; an empty
    // or Etc/Unknown ID becomes UTC.
    static const std::string& identifier = *new std::string([] {
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
        icu::UnicodeString id;
        zone->getID(id);
        std::string text = toUTF8(id);
        return text.empty() || text == "Etc/Unknown" ? std::string("UTC") : text;
    }());
    return identifier;
}

constexpr std::int64_t kMicrosPerMilli = 1000;

}  // namespace

Calendar::Calendar(const std::string& timeZoneIdentifier) : impl_(implForIdentifier(timeZoneIdentifier)) {}

Calendar Calendar::current() {
    // The override is copied under the lock, and the Calendar is built only after the lock is
    // released, because its constructor's implForIdentifier takes the same non-recursive
    // gZonesMutex.
    std::optional<std::string> fixed;
    {
        std::lock_guard lock(gZonesMutex);
        fixed = currentZoneOverride();
    }
    return Calendar(fixed ? *fixed : localZoneIdentifier());
}

Calendar Calendar::utc() { return Calendar("UTC"); }

void Calendar::setCurrentTimeZone(std::optional<std::string> timeZoneIdentifier) {
    // Validation runs before taking the lock for the same reason. An invalid identifier throws and
    // leaves the override unchanged.
    if (timeZoneIdentifier) (void)implForIdentifier(*timeZoneIdentifier);  // validates
    std::lock_guard lock(gZonesMutex);
    currentZoneOverride() = std::move(timeZoneIdentifier);
}

const std::string& Calendar::timeZoneIdentifier() const { return impl_->identifier; }

DateComponents Calendar::components(Date date) const {
    const std::int64_t micros = date.time_since_epoch().count();
    // Floor division keeps the remainder non-negative. For -1 µs, millis is -1 and microsOfMilli
    // is 999. ICU then reports millisecond 999 of 1969-12-31 23:59:59, and microsecond becomes 999
    // × 1000 + 999 = 999999.
    const std::int64_t millis = civil::floorDiv(micros, kMicrosPerMilli);
    const std::int64_t microsOfMilli = civil::floorMod(micros, kMicrosPerMilli);

    std::lock_guard lock(impl_->mutex);
    auto& calendar = *impl_->calendar;
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(static_cast<UDate>(millis), status);
    DateComponents out;
    if (U_FAILURE(status)) return out;
    auto field = [&](UCalendarDateFields f) { return static_cast<std::int64_t>(calendar.get(f, status)); };
    out.year = field(UCAL_EXTENDED_YEAR);
    out.month = field(UCAL_MONTH) + 1;
    out.day = field(UCAL_DATE);
    out.hour = field(UCAL_HOUR_OF_DAY);
    out.minute = field(UCAL_MINUTE);
    out.second = field(UCAL_SECOND);
    out.microsecond = field(UCAL_MILLISECOND) * kMicrosPerMilli + microsOfMilli;
    // status accumulates over every get, so one failure anywhere returns all fields absent instead
    // of some wrong.
    if (U_FAILURE(status)) return DateComponents{};
    return out;
}

std::optional<Date> Calendar::date(const DateComponents& components) const {
    if (!components.year || !components.month || !components.day) return std::nullopt;
    auto fits = [](const std::optional<std::int64_t>& v) {
        // Each field is bounded to half the int32 range so the narrowing casts below keep its
        // value; microsecond is not bounded here and is added later as a double.
        return !v || (*v >= std::numeric_limits<std::int32_t>::min() / 2 && *v <= std::numeric_limits<std::int32_t>::max() / 2);
    };
    if (!fits(components.year) || !fits(components.month) || !fits(components.day) || !fits(components.hour) ||
        !fits(components.minute) || !fits(components.second)) {
        return std::nullopt;
    }

    std::lock_guard lock(impl_->mutex);
    auto& calendar = *impl_->calendar;
    // clear() drops whatever an earlier call set, so only the fields set below determine the
    // result.
    calendar.clear();
    calendar.set(UCAL_EXTENDED_YEAR, static_cast<std::int32_t>(*components.year));
    calendar.set(UCAL_MONTH, static_cast<std::int32_t>(*components.month - 1));
    calendar.set(UCAL_DATE, static_cast<std::int32_t>(*components.day));
    calendar.set(UCAL_HOUR_OF_DAY, static_cast<std::int32_t>(components.hour.value_or(0)));
    calendar.set(UCAL_MINUTE, static_cast<std::int32_t>(components.minute.value_or(0)));
    calendar.set(UCAL_SECOND, static_cast<std::int32_t>(components.second.value_or(0)));
    calendar.set(UCAL_MILLISECOND, 0);
    UErrorCode status = U_ZERO_ERROR;
    const UDate millis = calendar.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    const double micros = millis * kMicrosPerMilli + static_cast<double>(components.microsecond.value_or(0));
    // The bound lies just inside the int64 range, so a far-out year yields nullopt before the
    // cast.
    if (!(micros > -9.2e18 && micros < 9.2e18)) return std::nullopt;
    return Date{Microseconds{static_cast<std::int64_t>(micros)}};
}

Date Calendar::startOfDay(Date date) const {
    const DateComponents c = components(date);
    // Dropping the time fields makes date() take midnight of the same local day. When no date can
    // be built, as from empty components, the input comes back unchanged.
    return this->date(DateComponents{c.year, c.month, c.day, {}, {}, {}, {}}).value_or(date);
}

std::int32_t Calendar::secondsFromGMT(Date date) const {
    const std::int64_t millis = civil::floorDiv(date.time_since_epoch().count(), kMicrosPerMilli);
    std::lock_guard lock(impl_->mutex);
    std::int32_t rawOffset = 0;
    std::int32_t dstOffset = 0;
    UErrorCode status = U_ZERO_ERROR;
    // false means millis is a UTC instant, not local wall time; raw plus daylight offset is the
    // total, and a failure reports 0.
    impl_->calendar->getTimeZone().getOffset(static_cast<UDate>(millis), false, rawOffset, dstOffset, status);
    if (U_FAILURE(status)) return 0;
    return (rawOffset + dstOffset) / 1000;
}

std::string formatLogTimestamp(Date date, const Calendar& calendar) {
    const DateComponents c = calendar.components(date);
    const std::int32_t offset = calendar.secondsFromGMT(date);
    // Sign and magnitude are split: -16200 s becomes 270 minutes, written as -0430.
    const std::int32_t offsetMinutes = (offset < 0 ? -offset : offset) / 60;
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:06}{}{:02}{:02}", c.year.value_or(0), c.month.value_or(0),
                       c.day.value_or(0), c.hour.value_or(0), c.minute.value_or(0), c.second.value_or(0),
                       c.microsecond.value_or(0), offset < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
}

std::optional<Date> parseLogTimestamp(std::string_view text) {
    // yyyy-MM-dd HH:mm:ss.SSSSSS+hhmm
    if (text.size() != 31) return std::nullopt;
    auto digits = [&](std::size_t at, std::size_t count) -> std::optional<std::int64_t> {
        std::int64_t value = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    // Fixed positions: year 0–3, month 5–6, day 8–9, hour 11–12, minute 14–15, second 17–18,
    // microseconds 20–25, sign 26, offset hours 27–28 and minutes 29–30.
    if (text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' || text[16] != ':' || text[19] != '.' ||
        (text[26] != '+' && text[26] != '-')) {
        return std::nullopt;
    }
    const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
               minute = digits(14, 2), second = digits(17, 2), micros = digits(20, 6), offsetHours = digits(27, 2),
               offsetMinutes = digits(29, 2);
    if (!year || !month || !day || !hour || !minute || !second || !micros || !offsetHours || !offsetMinutes) {
        return std::nullopt;
    }
    // The day is checked against its own month, so 2023-02-29 is refused while 2024-02-29 passes.
    if (*month < 1 || *month > 12 || *day < 1 || *day > civil::daysInMonth(*year, static_cast<unsigned>(*month)) ||
        *hour > 23 || *minute > 59 || *second > 59 || *offsetHours > 23 || *offsetMinutes > 59) {
        return std::nullopt;
    }
    const std::int64_t offsetSeconds = (*offsetHours * 3600 + *offsetMinutes * 60) * (text[26] == '-' ? -1 : 1);
    const std::int64_t days = civil::daysFromCivil(*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
    // Subtracting the offset gives UTC: "1970-01-01 01:00:00.000000+0100" gives 0 days and 3600 −
    // 3600 = 0 seconds, the epoch.
    const std::int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
    return Date{Microseconds{seconds * 1'000'000 + *micros}};
}

std::string formatDay(Date date, const Calendar& calendar) {
    const DateComponents c = calendar.components(date);
    return fmt::format("{:04}-{:02}-{:02}", c.year.value_or(0), c.month.value_or(0), c.day.value_or(0));
}

}  // namespace tavo
