/*
 * Converts between calendar fields and a day count from 30 December 1899, and builds arithmetic,
 * comparison and formatting on that count. SetDateTime turns fields into the count.
 * dateTimeToRawInt turns it back, and every getter, string and POSIX conversion goes through it.
 * Counts before day 0 keep a forward time-of-day fraction, so sums, differences and comparisons
 * run through toLinear and fromLinear. XpDateTimeSpan is a plain signed day count whose validity
 * flag turns false outside ±kMaxSpan or when it meets an invalid operand.
 */
#include "camera-sdk/portability/XpDateTime.hpp"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

// Entry m of the running totals is the days in months 1..m of a common year, so entry month-1 is
// the days before that month; index 0 keeps months 1-based.
const int gMonthDays[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const int gMonthDaysTotal[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

namespace {

constexpr double kSecondsPerDay = 86400.0;
// Half a second in days, added before truncating so the time rounds to the nearest second instead
// of losing one to floating error.
constexpr double kHalfSecond = 0.5 / kSecondsPerDay;
constexpr long kDayZero = 693959;  // the day number of 30 December 1899

// Before day 0 the whole part counts days backward while the fraction still
// counts the time of day forward. The linear scale makes later mean larger:
// -1.25 (29 December 06:00) becomes -0.75.
double toLinear(double value) { return value < 0 ? 2.0 * std::ceil(value) - value : value; }
// Inverse of toLinear: -0.75 gives 2 * -1 + 0.75 = -1.25.
double fromLinear(double linear) { return linear < 0 ? 2.0 * std::floor(linear) - linear : linear; }

// Works on the absolute value, so -1.25 gives 21600 (06:00) just as 1.25 does; 0.5 gives 43200.
int secondsOfDay(double value) {
    const double g = std::fabs(value + (value >= 0 ? kHalfSecond : -kHalfSecond));
    return static_cast<int>(std::floor((g - std::floor(g)) * kSecondsPerDay));
}

XpStringT<char> toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return XpStringT<char>(out.c_str());
}

} // namespace

// 1900 is not a leap year and 2000 is.
bool XpDateTime::IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int XpDateTime::GetMonthDays(int year, int month) {
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : gMonthDays[month];
}

// 1 March 2024 gives 59 + 1 + 1 = 61. The day itself is not checked; a month outside 1..12 gives
// 0.
int XpDateTime::GetTotalDays(int year, int month, int day) {
    if (month < 1 || month > 12) return 0;
    return gMonthDaysTotal[month - 1] + day + (month > 2 && IsLeapYear(year) ? 1 : 0);
}

XpDateTime::XpDateTime(int year, int month, int day, int hour, int minute, int second) {
    SetDateTime(year, month, day, hour, minute, second);
}

XpDateTime::XpDateTime(const long& posixTime) { *this = posixTime; }

// Any double is stored; validity comes from the range alone.
XpDateTime::XpDateTime(double value) : m_value(value), m_valid(inRange(value)) {}

XpDateTime& XpDateTime::operator=(const long& posixTime) {
    const std::time_t t = static_cast<std::time_t>(posixTime);
    std::tm local{};
    // On failure the object keeps its previous value and validity, which for the constructor is
    // invalid day 0.
    if (localtime_r(&t, &local) == nullptr) return *this;
    SetDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                local.tm_sec > 59 ? 59 : local.tm_sec);
    return *this;
}

XpDateTime& XpDateTime::operator=(double value) {
    m_value = value;
    m_valid = inRange(value);
    return *this;
}

bool XpDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
    // A year outside 100..9999 or a day past the month's end (30 February) clears m_valid and
    // leaves m_value as it was.
    const bool fieldsValid = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
                             day <= GetMonthDays(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
                             minute <= 59 && second >= 0 && second <= 59;
    if (!fieldsValid) {
        m_valid = false;
        return false;
    }
    // Day number from a year 0, counting leap days up to and including this year's: 30 December
    // 1899 gives 693135 + 474 - 18 + 4 + 30 + 334 = 693959, which is kDayZero.
    long n = static_cast<long>(year) * 365 + year / 4 - year / 100 + year / 400 + day + gMonthDaysTotal[month - 1];
    // This year's 29 February is already counted but has not happened yet in January or February.
    if (IsLeapYear(year) && month <= 2) --n;
    const double t = (hour * 3600.0 + minute * 60.0 + second) / kSecondsPerDay;
    // Before day 0 the fraction is subtracted: 29 December 1899 06:00 has n - kDayZero = -1 and
    // stores -1.25.
    m_value = n > kDayZero - 1 ? static_cast<double>(n - kDayZero) + t : static_cast<double>(n - kDayZero) - t;
    m_valid = true;
    return true;
}

XpDateTime XpDateTime::GetNow() { return XpDateTime(static_cast<long>(std::time(nullptr))); }

XpDateTime::operator long() const {
    Fields f{};
    // -1 also marks an invalid value, the same as mktime's failure result.
    if (!m_valid || !dateTimeToRawInt(f)) return -1;
    std::tm local{};
    local.tm_year = f.year - 1900;
    local.tm_mon = f.month - 1;
    local.tm_mday = f.day;
    local.tm_hour = f.hour;
    local.tm_min = f.minute;
    local.tm_sec = f.second;
    local.tm_isdst = -1;  // the zone's own rule for that date, so summer dates survive a round trip
    return static_cast<long>(std::mktime(&local));
}

bool XpDateTime::dateTimeToRawInt(Fields& out) const {
    const double v = m_value;
    // Only the range is checked here; callers test m_valid themselves.
    if (!inRange(v)) return false;
    const int seconds = secondsOfDay(v);
    out.hour = seconds / 3600;
    out.minute = seconds / 60 % 60;
    out.second = seconds % 60;
    // Truncation toward zero gives -1 for -1.25, leaving the time to secondsOfDay.
    const long d = static_cast<long>(v >= 0 ? std::floor(v) : std::ceil(v));
    // 0 is Sunday: day 0, a Saturday, gives 693958 % 7 = 6. The sum stays positive across the
    // valid range.
    out.dayOfWeek = static_cast<int>((d + kDayZero - 1) % 7);
    // Day number n counts from a year 0 of 365 days: 1 January of year 1 is 366.
    long days = d + kDayZero - 366;
    // Peels off 400-year cycles, centuries, 4-year groups and years; days ends as the 0-based day
    // of the year.
    const long n400 = days / 146097;
    days %= 146097;
    long n100 = days / 36524;
    // The last day of a 400-year cycle would give century 4; clamping keeps it as day 366 of the
    // leap year 400.
    if (n100 == 4) n100 = 3;
    days -= n100 * 36524;
    const long n4 = days / 1461;
    days %= 1461;
    long n1 = days / 365;
    // Day 1460 of a 4-year group would give year 4; clamping leaves day index 365, 31 December of
    // the leap year.
    if (n1 == 4) n1 = 3;
    days -= n1 * 365;
    // For day 0, days is 693593, giving year 1600 + 200 + 96 + 2 + 1 = 1899 and dayOfYear 364.
    out.year = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    out.dayOfYear = static_cast<int>(days + 1);
    const bool leap = IsLeapYear(out.year);
    int month = 1;
    // Stops at the first month whose cumulative end, plus the leap day from February on, reaches
    // the day of the year.
    while (month < 12) {
        const int before = gMonthDaysTotal[month] + (leap && month >= 2 ? 1 : 0);
        if (out.dayOfYear <= before) break;
        ++month;
    }
    out.month = month;
    // dayOfYear 364 in a common year lands in December: 364 - 334 = 30.
    out.day = out.dayOfYear - gMonthDaysTotal[month - 1] - (leap && month > 2 ? 1 : 0);
    return true;
}

// Each getter decodes all fields and returns one, or -1 when the value is invalid.
#define XP_FIELD_GETTER(name, field)       \
    int XpDateTime::name() const {         \
        Fields f{};                        \
        if (!m_valid || !dateTimeToRawInt(f)) return -1; \
        return f.field;                    \
    }
XP_FIELD_GETTER(GetYear, year)
XP_FIELD_GETTER(GetMonth, month)
XP_FIELD_GETTER(GetDay, day)
XP_FIELD_GETTER(GetHour, hour)
XP_FIELD_GETTER(GetMinute, minute)
XP_FIELD_GETTER(GetSecond, second)
XP_FIELD_GETTER(GetDayOfWeek, dayOfWeek)
XP_FIELD_GETTER(GetDayOfYear, dayOfYear)
#undef XP_FIELD_GETTER

bool XpDateTime::GetDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second,
                             int& dayOfWeek) const {
    Fields f{};
    if (!m_valid || !dateTimeToRawInt(f)) return false;
    year = f.year;
    month = f.month;
    day = f.day;
    hour = f.hour;
    minute = f.minute;
    second = f.second;
    dayOfWeek = f.dayOfWeek;
    return true;
}

// The format receives six int pointers in the order year, month, day, hour, minute, second. Fewer
// than three conversions, including sscanf's EOF, fail.
bool XpDateTime::FromString(const XpStringT<char>& text, const XpStringT<char>& format) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const int converted = std::sscanf(text.GetBuffer(), format.GetBuffer(), &year, &month, &day, &hour, &minute,
                                      &second);
    if (converted < 3 || converted > 6) return false;
    if (converted < 4) hour = 0;
    if (converted < 5) minute = 0;
    if (converted < 6) second = 0;
    return SetDateTime(year, month, day, hour, minute, second);
}

// The format argument is ignored; the output is like 2024:03:01 with a trailing space, empty when
// invalid.
XpStringT<char> XpDateTime::GetDateString(DateFormat) const {
    XpStringT<char> text("");
    Fields f{};
    if (m_valid && dateTimeToRawInt(f)) text.Format("%04d:%02d:%02d ", f.year, f.month, f.day);
    return text;
}

// Both arguments are ignored; seconds are always printed.
XpStringT<char> XpDateTime::GetTimeString(TimeFormat, bool) const {
    XpStringT<char> text("");
    Fields f{};
    if (m_valid && dateTimeToRawInt(f)) text.Format("%02d:%02d:%02d", f.hour, f.minute, f.second);
    return text;
}

XpStringT<char> XpDateTime::GetDateTimeString(DateFormat dateFormat, TimeFormat timeFormat, bool withSeconds) const {
    XpStringT<char> text = GetDateString(dateFormat);
    text.Append(" ");
    text.Append(GetTimeString(timeFormat, withSeconds));
    return text;
}

namespace {

// Formats the date's fields, read as local time of the Gregorian calendar, in
// the user's locale.
XpStringT<char> formatLocalized(int year, int month, int day, int hour, int minute, int second,
                                icu::DateFormat::EStyle dateStyle, icu::DateFormat::EStyle timeStyle) {
    // The calendar takes the default time zone and locale, so the fields are read as local time.
    // Any ICU failure or missing object gives an empty string.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status) || !calendar) return XpStringT<char>("");
    // clear() resets the milliseconds, which set() does not touch and createInstance fills from
    // the current time.
    calendar->clear();
    calendar->set(year, month - 1, day, hour, minute, second);
    const UDate date = calendar->getTime(status);
    if (U_FAILURE(status)) return XpStringT<char>("");
    std::unique_ptr<icu::DateFormat> formatter(icu::DateFormat::createDateTimeInstance(dateStyle, timeStyle));
    if (!formatter) return XpStringT<char>("");
    icu::UnicodeString text;
    formatter->format(date, text);
    return toUtf8(text);
}

} // namespace

// The format is ignored; medium date style with no time.
XpStringT<char> XpDateTime::GetLocalizedDateString(DateFormat) const {
    Fields f{};
    if (!m_valid || !dateTimeToRawInt(f)) return XpStringT<char>("");
    return formatLocalized(f.year, f.month, f.day, f.hour, f.minute, f.second, icu::DateFormat::kMedium,
                           icu::DateFormat::kNone);
}

// Both arguments are ignored; ICU's short time style decides what is shown.
XpStringT<char> XpDateTime::GetLocalizedTimeString(TimeFormat, bool) const {
    Fields f{};
    if (!m_valid || !dateTimeToRawInt(f)) return XpStringT<char>("");
    return formatLocalized(f.year, f.month, f.day, f.hour, f.minute, f.second, icu::DateFormat::kNone,
                           icu::DateFormat::kShort);
}

XpStringT<char> XpDateTime::GetLocalizedDateTimeString(DateFormat, TimeFormat, bool) const {
    Fields f{};
    if (!m_valid || !dateTimeToRawInt(f)) return XpStringT<char>("");
    return formatLocalized(f.year, f.month, f.day, f.hour, f.minute, f.second, icu::DateFormat::kMedium,
                           icu::DateFormat::kShort);
}

// Only tm_wday is set, which is all that %a and %A read; 0 names Sunday in the C library's current
// locale.
XpStringT<char> XpDateTime::GetLocalizedWeekdayString(int weekday, bool abbreviated) {
    if (weekday < 0 || weekday > 6) return XpStringT<char>("");
    std::tm fields{};
    fields.tm_wday = weekday;
    char text[128] = {};
    std::strftime(text, sizeof text, abbreviated ? "%a" : "%A", &fields);
    return XpStringT<char>(text);
}

// Only tm_mon is set, which is all that %b and %B read.
XpStringT<char> XpDateTime::GetLocalizedMonthString(int month, bool abbreviated) {
    if (month < 1 || month > 12) return XpStringT<char>("");
    std::tm fields{};
    fields.tm_mon = month - 1;
    char text[128] = {};
    std::strftime(text, sizeof text, abbreviated ? "%b" : "%B", &fields);
    return XpStringT<char>(text);
}

// Shifting on the linear scale keeps day 0 consistent: 0.1 (02:24) back 6 hours gives linear
// -0.15, stored as -1.85 (29 December 20:24).
void XpDateTime::ShiftToFoward(int hours, int minutes, int seconds) {
    m_value = fromLinear(toLinear(m_value) + (hours * 3600.0 + minutes * 60.0 + seconds) / kSecondsPerDay);
    m_valid = inRange(m_value);
}

void XpDateTime::ShiftToBackward(int hours, int minutes, int seconds) {
    m_value = fromLinear(toLinear(m_value) - (hours * 3600.0 + minutes * 60.0 + seconds) / kSecondsPerDay);
    m_valid = inRange(m_value);
}

// Validity comes from the range alone; the span's own flag is not consulted.
XpDateTime XpDateTime::operator+(const XpDateTimeSpan& span) const {
    return XpDateTime(fromLinear(toLinear(m_value) + static_cast<double>(span)));
}

XpDateTime XpDateTime::operator-(const XpDateTimeSpan& span) const {
    return XpDateTime(fromLinear(toLinear(m_value) - static_cast<double>(span)));
}

// m_valid keeps its previous state here.
XpDateTime& XpDateTime::operator+=(const XpDateTimeSpan& span) {
    m_value = fromLinear(toLinear(m_value) + static_cast<double>(span));
    return *this;
}

XpDateTime& XpDateTime::operator-=(const XpDateTimeSpan& span) {
    m_value = fromLinear(toLinear(m_value) - static_cast<double>(span));
    return *this;
}

// 30 December 00:00 minus 29 December 06:00 gives 0 - (-0.75) = 0.75 days.
XpDateTimeSpan XpDateTime::operator-(const XpDateTime& other) const {
    XpDateTimeSpan span(toLinear(m_value) - toLinear(other.m_value));
    return span;
}

// Validity is ignored. On the linear scale -1.5 (29 December 12:00) is greater than -1.25 (06:00),
// as -0.5 against -0.75.
bool XpDateTime::operator==(const XpDateTime& other) const { return toLinear(m_value) == toLinear(other.m_value); }
bool XpDateTime::operator!=(const XpDateTime& other) const { return !(*this == other); }
bool XpDateTime::operator<(const XpDateTime& other) const { return toLinear(m_value) < toLinear(other.m_value); }
bool XpDateTime::operator>(const XpDateTime& other) const { return toLinear(m_value) > toLinear(other.m_value); }
bool XpDateTime::operator<=(const XpDateTime& other) const { return toLinear(m_value) <= toLinear(other.m_value); }
bool XpDateTime::operator>=(const XpDateTime& other) const { return toLinear(m_value) >= toLinear(other.m_value); }

bool XpDateTime::Span(const XpDateTime& other, long long& seconds) const {
    if (!m_valid || !other.m_valid) {
        seconds = 0;
        return false;
    }
    // Raw day parts and rounded seconds of day: 1.5 against 0.25 gives 86400 + 43200 - 21600 =
    // 108000.
    const long long days = static_cast<long long>(std::trunc(m_value)) - static_cast<long long>(std::trunc(other.m_value));
    seconds = days * 86400 + (secondsOfDay(m_value) - secondsOfDay(other.m_value));
    return true;
}

// ---- XpDateTimeSpan

XpDateTimeSpan::XpDateTimeSpan(long days, int hours, int minutes, int seconds) {
    SetDateTimeSpan(days, hours, minutes, seconds);
}

// m_valid starts true from its default and is cleared outside ±kMaxSpan.
XpDateTimeSpan::XpDateTimeSpan(double value) : m_value(value) { checkRange(); }

XpDateTimeSpan& XpDateTimeSpan::operator=(double value) {
    m_value = value;
    m_valid = true;
    checkRange();
    return *this;
}

void XpDateTimeSpan::SetDateTimeSpan(long days, int hours, int minutes, int seconds) {
    // Parts may have any sign or size: 1 day and 12 hours gives 1.5.
    m_value = static_cast<double>(days) + hours / 24.0 + minutes / 1440.0 + seconds / kSecondsPerDay;
    m_valid = true;
    checkRange();
}

void XpDateTimeSpan::checkRange() {
    // The negated test also marks NaN invalid. It never sets the flag back to true, so callers
    // that reassign set it first.
    if (!(m_value >= -kMaxSpan && m_value <= kMaxSpan)) m_valid = false;
}

double XpDateTimeSpan::roundedSeconds() const {
    // Rounds half a second away from zero, so truncation in the total getters lands on the nearest
    // second.
    const double rounded = m_value + (m_value >= 0 ? kHalfSecond : -kHalfSecond);
    return rounded * kSecondsPerDay;
}

// Truncates raw days without rounding: -1.5 gives -1.
long long XpDateTimeSpan::GetDays() const { return static_cast<long long>(std::trunc(m_value)); }
long long XpDateTimeSpan::GetTotalDays() const { return static_cast<long long>(std::trunc(roundedSeconds() / 86400.0)); }
long long XpDateTimeSpan::GetTotalHours() const { return static_cast<long long>(std::trunc(roundedSeconds() / 3600.0)); }
long long XpDateTimeSpan::GetTotalMinutes() const { return static_cast<long long>(std::trunc(roundedSeconds() / 60.0)); }
long long XpDateTimeSpan::GetTotalSeconds() const { return static_cast<long long>(std::trunc(roundedSeconds())); }
// Components keep the span's sign: -90 minutes gives GetHours -1 and GetMinutes -30.
int XpDateTimeSpan::GetHours() const { return static_cast<int>(GetTotalHours() % 24); }
int XpDateTimeSpan::GetMinutes() const { return static_cast<int>(GetTotalMinutes() % 60); }
int XpDateTimeSpan::GetSeconds() const { return static_cast<int>(GetTotalSeconds() % 60); }

// Validity must match too, so an invalid span never equals a valid one of the same value.
bool XpDateTimeSpan::operator==(const XpDateTimeSpan& other) const {
    return m_valid == other.m_valid && m_value == other.m_value;
}
bool XpDateTimeSpan::operator!=(const XpDateTimeSpan& other) const { return !(*this == other); }
bool XpDateTimeSpan::operator<(const XpDateTimeSpan& other) const {
    return m_valid && other.m_valid && m_value < other.m_value;
}
bool XpDateTimeSpan::operator>(const XpDateTimeSpan& other) const {
    return m_valid && other.m_valid && m_value > other.m_value;
}
// A valid and an invalid span compare false both ways; two with matching validity and value
// compare true.
bool XpDateTimeSpan::operator<=(const XpDateTimeSpan& other) const {
    if (m_valid && other.m_valid && m_value < other.m_value) return true;
    if (m_valid != other.m_valid) return false;
    return m_value == other.m_value;
}
bool XpDateTimeSpan::operator>=(const XpDateTimeSpan& other) const {
    if (m_valid && other.m_valid && m_value > other.m_value) return true;
    if (m_valid != other.m_valid) return false;
    return m_value == other.m_value;
}

XpDateTimeSpan XpDateTimeSpan::operator+(const XpDateTimeSpan& other) const {
    XpDateTimeSpan result(*this);
    result += other;
    return result;
}

XpDateTimeSpan XpDateTimeSpan::operator-(const XpDateTimeSpan& other) const {
    XpDateTimeSpan result(*this);
    result -= other;
    return result;
}

XpDateTimeSpan& XpDateTimeSpan::operator+=(const XpDateTimeSpan& other) {
    // An invalid operand gives value 0 and an invalid result.
    if (!m_valid || !other.m_valid) {
        m_value = 0.0;
        m_valid = false;
        return *this;
    }
    m_value += other.m_value;
    checkRange();
    return *this;
}

XpDateTimeSpan& XpDateTimeSpan::operator-=(const XpDateTimeSpan& other) {
    if (!m_valid || !other.m_valid) {
        m_value = 0.0;
        m_valid = false;
        return *this;
    }
    m_value -= other.m_value;
    checkRange();
    return *this;
}

// The double constructor recomputes validity from the range instead of copying the flag.
XpDateTimeSpan XpDateTimeSpan::operator-() const { return XpDateTimeSpan(-m_value); }
