/*
 * Tests date arithmetic, ISO 8601 text, calendar components and log timestamps. A Date counts
 * microseconds, and the conversions to and from seconds round to the nearest microsecond and clamp
 * at the ends of the range. Calendars take IANA zone names and reject unknown ones. The utc helper
 * builds the expected dates through the UTC calendar.
 */
#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/ISO8601.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tavo {
namespace {

using std::chrono::seconds;

// A rejected set of components fails the test, and the helper still returns the default Date so
// the caller can go on.
Date utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int micros = 0) {
    const auto date = Calendar::utc().date({y, mo, d, h, mi, s, micros});
    EXPECT_TRUE(date.has_value());
    return date.value_or(Date{});
}

TEST(DateTest, SecondsSince1970RoundTripToTheMicrosecond) {
    for (const std::int64_t micros : {0LL, 1LL, -1LL, 1'700'000'000'123'456LL, 1'741'349'109'999'999LL, -62'135'596'800'000'000LL}) {
        const Date date{Microseconds{micros}};
        EXPECT_EQ(dateFromSecondsSince1970(secondsSince1970(date)), date) << micros;
        EXPECT_EQ(dateFromSecondsSinceReferenceDate(secondsSinceReferenceDate(date)), date) << micros;
    }
}

TEST(DateTest, ConversionsRoundToNearestMicrosecond) {
    // 1.0000004 s is 1,000,000.4 µs and rounds down; 1.0000006 s is 1,000,000.6 µs and rounds up.
    // -0.0000006 s is -0.6 µs and becomes -1. NaN gives the default Date.
    EXPECT_EQ(dateFromSecondsSince1970(1.0000004), Date{Microseconds{1'000'000}});
    EXPECT_EQ(dateFromSecondsSince1970(1.0000006), Date{Microseconds{1'000'001}});
    EXPECT_EQ(dateFromSecondsSince1970(-0.0000006), Date{Microseconds{-1}});
    EXPECT_EQ(dateFromSecondsSince1970(std::nan("")), Date{});
}

// Numbers beyond what a date holds land on its ends; nothing on the way overflows.
TEST(DateTest, FarOutNumbersHoldAtTheRepresentableEnds) {
    // These are the two int64 microsecond extremes a Date can hold.
    const Date latest{Microseconds{std::numeric_limits<std::int64_t>::max()}};
    const Date earliest{Microseconds{std::numeric_limits<std::int64_t>::min()}};
    EXPECT_EQ(dateFromSecondsSinceReferenceDate(1e300), latest);
    EXPECT_EQ(dateFromSecondsSinceReferenceDate(9.2e12), latest);
    // Seconds since the reference date clamp first and then shift by kReferenceDateOffsetSeconds,
    // so the far past lands that far after the earliest date.
    EXPECT_EQ(dateFromSecondsSinceReferenceDate(-1e300), earliest + seconds{kReferenceDateOffsetSeconds});
    EXPECT_EQ(dateFromSecondsSince1970(-1e300), earliest);
    EXPECT_LT(secondsSinceReferenceDate(earliest), -9.2e12);
    EXPECT_GT(secondsSinceReferenceDate(latest), 9.2e12);
}

TEST(DateTest, ReferenceDateIsStartOf2001) {
    EXPECT_EQ(dateFromSecondsSinceReferenceDate(0), utc(2001, 1, 1));
    EXPECT_DOUBLE_EQ(secondsSinceReferenceDate(utc(2001, 1, 2)), 86400.0);
    // Proleptic Gregorian, as ISO 8601 writes them.
    EXPECT_EQ(formatISO8601(distantPast()), "0001-01-01T00:00:00Z");
    EXPECT_EQ(formatISO8601(distantFuture()), "4001-01-01T00:00:00Z");
}

TEST(DateTest, WholeSecondsTruncateTowardZero) {
    // 1,999,999 µs gives 1, and -1,500,000 µs gives -1, not -2.
    EXPECT_EQ(wholeSecondsSince1970(Date{Microseconds{1'999'999}}), 1);
    EXPECT_EQ(wholeSecondsSince1970(Date{Microseconds{-1'500'000}}), -1);
}

TEST(ISO8601Test, FormatsWholeSecondsInUTC) {
    EXPECT_EQ(formatISO8601(utc(2025, 3, 7, 14, 5, 9, 999'999)), "2025-03-07T14:05:09Z");
    // Unlike wholeSecondsSince1970, formatting shows the second containing the instant, so 1 µs
    // before the epoch prints the last second before it.
    EXPECT_EQ(formatISO8601(Date{Microseconds{-1}}), "1969-12-31T23:59:59Z");
    // The fraction is always six digits, so 42 µs is written as .000042.
    EXPECT_EQ(formatISO8601WithFractionalSeconds(utc(2025, 3, 7, 14, 5, 9, 42)), "2025-03-07T14:05:09.000042Z");
}

TEST(ISO8601Test, ParsesInternetDateTimes) {
    struct Case {
        const char* text;
        std::optional<Date> expected;
    };
    // Offsets are accepted with or without a colon: 15:05+01:00 and 09:05-0500 are both 14:05 UTC.
    // Impossible calendar dates, hour 24, a space separator and trailing text are all refused.
    const Case cases[] = {
        {"2025-03-07T14:05:09Z", utc(2025, 3, 7, 14, 5, 9)},
        {"2025-03-07T15:05:09+01:00", utc(2025, 3, 7, 14, 5, 9)},
        {"2025-03-07T09:05:09-0500", utc(2025, 3, 7, 14, 5, 9)},
        {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
        {"2025-03-07T14:05:09.5Z", std::nullopt},  // whole seconds only
        {"2025-03-07T14:05:09", std::nullopt},     // zone required
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2025-13-01T00:00:00Z", std::nullopt},
        {"2025-03-07 14:05:09Z", std::nullopt},
        {"2025-03-07T24:00:00Z", std::nullopt},
        {"2025-03-07T14:05:09Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseISO8601(c.text), c.expected) << c.text;
}

TEST(ISO8601Test, FractionalFormRoundTrips) {
    const Date date = utc(2025, 3, 7, 14, 5, 9, 123'456);
    EXPECT_EQ(parseISO8601WithFractionalSeconds(formatISO8601WithFractionalSeconds(date)), date);
    // Seven fraction digits round to six, so .1234565 becomes .123457, one microsecond later than
    // the date.
    EXPECT_EQ(parseISO8601WithFractionalSeconds("2025-03-07T14:05:09.1234565Z"), date + Microseconds{1});
    // The fractional parser requires a fraction, so whole-second text is refused.
    EXPECT_EQ(parseISO8601WithFractionalSeconds("2025-03-07T14:05:09Z"), std::nullopt);
}

TEST(CalendarTest, ComponentsFollowTheCalendarsZone) {
    const Date lateEvening = utc(2025, 3, 7, 23, 30);
    const DateComponents inUTC = Calendar::utc().components(lateEvening);
    EXPECT_EQ(inUTC.day, 7);
    // 23:30 UTC plus nine hours gives 08:30 on the next day in Tokyo.
    const DateComponents inTokyo = Calendar("Asia/Tokyo").components(lateEvening);
    EXPECT_EQ(inTokyo.year, 2025);
    EXPECT_EQ(inTokyo.month, 3);
    EXPECT_EQ(inTokyo.day, 8);
    EXPECT_EQ(inTokyo.hour, 8);
    EXPECT_EQ(inTokyo.minute, 30);
}

TEST(CalendarTest, ComponentsKeepMicrosecondsBeforeEpoch) {
    // The fields are floored rather than truncated: -1 µs gives second 59 and microsecond 999,999.
    const DateComponents c = Calendar::utc().components(Date{Microseconds{-1}});
    EXPECT_EQ(c.year, 1969);
    EXPECT_EQ(c.second, 59);
    EXPECT_EQ(c.microsecond, 999'999);
}

TEST(CalendarTest, DateFromComponentsRollsOverOutOfRangeDays) {
    const Calendar calendar = Calendar::utc();
    // In a 28-day February, day 31 runs three days on into March. In April, day -20 counts back 21
    // days from the 1st to March 11. A missing month yields nullopt.
    EXPECT_EQ(calendar.date({2025, 2, 31, {}, {}, {}, {}}), utc(2025, 3, 3));
    EXPECT_EQ(calendar.date({2025, 4, 10 - 30, {}, {}, {}, {}}), utc(2025, 3, 11));
    EXPECT_EQ(calendar.date({2025, {}, 1, {}, {}, {}, {}}), std::nullopt);
}

TEST(CalendarTest, StartOfDayIsLocalMidnightEvenAcrossDaylightSaving) {
    const Calendar berlin("Europe/Berlin");
    // 2025-03-30 is the spring-forward day in Berlin; its midnight is still +0100.
    const Date noon = utc(2025, 3, 30, 10);
    // Noon local is 10:00 UTC at +0200. Midnight at +0100 is 23:00 UTC the day before.
    EXPECT_EQ(berlin.startOfDay(noon), utc(2025, 3, 29, 23));
    EXPECT_EQ(berlin.secondsFromGMT(noon), 7200);
    EXPECT_EQ(berlin.secondsFromGMT(utc(2025, 1, 1)), 3600);
}

TEST(CalendarTest, UnknownZoneIsRejected) {
    EXPECT_THROW(Calendar("Mars/Olympus_Mons"), std::invalid_argument);
    EXPECT_THROW(Calendar::setCurrentTimeZone("Mars/Olympus_Mons"), std::invalid_argument);
}

TEST(CalendarTest, CurrentCalendarCanBePinned) {
    // The pinned zone is process-wide, so resetting it with nullopt keeps it from leaking into
    // other tests.
    Calendar::setCurrentTimeZone("Asia/Tokyo");
    EXPECT_EQ(Calendar::current().timeZoneIdentifier(), "Asia/Tokyo");
    Calendar::setCurrentTimeZone(std::nullopt);
    EXPECT_NE(Calendar::current().timeZoneIdentifier(), "");
}

TEST(LogTimestampTest, FormatsLocalTimeWithOffset) {
    const Date date = utc(2025, 3, 7, 14, 5, 9, 123'456);
    EXPECT_EQ(formatLogTimestamp(date, Calendar("Europe/Berlin")), "2025-03-07 15:05:09.123456+0100");
    // 14:05 UTC minus 3 h 30 gives 10:35, written with a signed offset of four digits.
    EXPECT_EQ(formatLogTimestamp(date, Calendar("America/St_Johns")), "2025-03-07 10:35:09.123456-0330");
    EXPECT_EQ(formatLogTimestamp(date, Calendar::utc()), "2025-03-07 14:05:09.123456+0000");
}

TEST(LogTimestampTest, ParsesByTheOffsetInTheText) {
    const Date date = utc(2025, 3, 7, 14, 5, 9, 123'456);
    EXPECT_EQ(parseLogTimestamp("2025-03-07 15:05:09.123456+0100"), date);
    // Parsing uses only the offset in the text: 23:05 at +0900 is the same instant as 15:05 at
    // +0100.
    EXPECT_EQ(parseLogTimestamp("2025-03-07 23:05:09.123456+0900"), date);
    EXPECT_EQ(parseLogTimestamp("2025-13-40 10:00:00.000000+0000"), std::nullopt);
    // The format is exact: five fraction digits with a five-digit offset, or a T in place of the
    // space, is refused.
    EXPECT_EQ(parseLogTimestamp("2025-03-07 15:05:09.12345+01000"), std::nullopt);
    EXPECT_EQ(parseLogTimestamp("2025-03-07T15:05:09.123456+0100"), std::nullopt);
}

TEST(LogTimestampTest, DayTextInTheCalendarsZone) {
    const Date date = utc(2025, 3, 7, 23, 30);
    EXPECT_EQ(formatDay(date, Calendar::utc()), "2025-03-07");
    EXPECT_EQ(formatDay(date, Calendar("Asia/Tokyo")), "2025-03-08");
}

}  // namespace
}  // namespace tavo
