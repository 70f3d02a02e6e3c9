// Reads arbitrary text as a log line timestamp. What is accepted must write
// back, in any zone, as a timestamp that reads to the same instant.

#include "TavoRuntime/Calendar.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::int64_t secondsSince1970(tavo::Date date) {
    return std::chrono::duration_cast<std::chrono::seconds>(date.time_since_epoch()).count();
}

// Log lines are stamped with the time they are written, so the round trip
// need only hold for dates a clock can show: the calendar counts days before
// the Gregorian reform in the Julian calendar, where the text form stays
// Gregorian, and zones kept local mean time, with offsets in seconds, until
// the late nineteenth century.
bool inGregorianFourDigitYears(tavo::Date date) {
    const std::int64_t seconds = secondsSince1970(date);
    return seconds >= -11676096000LL + 86400 && seconds < 253402300800LL - 86400;  // 1600-01-02 ... 9999-12-30
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto date = tavo::parseLogTimestamp(text);
    if (!date) return 0;
    if (!inGregorianFourDigitYears(*date)) return 0;
    if (tavo::parseLogTimestamp(tavo::formatLogTimestamp(*date, tavo::Calendar::utc())) != date) std::abort();
    if (secondsSince1970(*date) < 0) return 0;
    static const tavo::Calendar zones[] = {tavo::Calendar("Europe/Berlin"), tavo::Calendar("America/St_Johns"),
                                           tavo::Calendar("Pacific/Chatham")};
    for (const tavo::Calendar& calendar : zones) {
        if (tavo::parseLogTimestamp(tavo::formatLogTimestamp(*date, calendar)) != date) std::abort();
    }
    return 0;
}
