/*
 * Turns a Date into text in two ways. For logs, it builds a fixed UTC form from calendar
 * components. For the user, it uses an ICU medium date-time form in the default locale and the
 * current time zone, falling back to the log form when ICU gives no formatter.
 */
#include "PhotosDestination/PhotosDateText.hpp"

#include "TavoRuntime/Calendar.hpp"

#include <fmt/format.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <chrono>
#include <memory>

namespace tavo {

std::string logDateDescription(Date date) {
    const DateComponents c = Calendar::utc().components(date);
    // Any component the calendar leaves empty prints as zero.
    return fmt::format("{:04d}-{:02d}-{:02d} {:02d}:{:02d}:{:02d} +0000", c.year.value_or(0), c.month.value_or(0),
                       c.day.value_or(0), c.hour.value_or(0), c.minute.value_or(0), c.second.value_or(0));
}

std::string userDateDescription(Date date) {
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium, icu::Locale::getDefault()));
    if (!format) return logDateDescription(date);
    const std::string zone = Calendar::current().timeZoneIdentifier();
    // adoptTimeZone takes ownership of the zone object ICU creates from the identifier.
    format->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone)));
    // ICU's UDate counts milliseconds as a double; time_since_epoch is passed in as that count,
    // keeping fractions of a millisecond.
    const double millis = std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
    icu::UnicodeString text;
    format->format(static_cast<UDate>(millis), text);
    std::string result;
    text.toUTF8String(result);
    return result;
}

}  // namespace tavo
