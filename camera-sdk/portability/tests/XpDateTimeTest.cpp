/*
 * Checks XpDateTime and XpDateTimeSpan against fixed values. A date is a count of days from 30
 * December 1899, with the time of day as the fraction. Below zero, the fraction is still read
 * forward within its day. The tests cover field conversion and its valid range, rounding when
 * fields are read, string forms and parsing, ordering and shifting before day zero, span
 * arithmetic with invalid operands, and conversion to and from POSIX times in a chosen time zone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "camera-sdk/portability/XpDateTime.hpp"

namespace {

// Runs a test body in one time zone.
class ScopedTimeZone {
public:
    // Saves any existing TZ, sets the new zone and calls tzset so the C library's local-time
    // functions use it. The destructor restores the old value, or removes TZ if there was none,
    // then calls tzset again.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_old = old, m_had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_had = false;
};

// Copies an XpString's buffer into a std::string so EXPECT_EQ can compare and print it.
std::string str(const XpString& s) { return s.GetBuffer(); }

} // namespace

TEST(XpDateTime, FieldsToValues) {
    struct Case {
        int y, mo, d, h, mi, s;
        double value;
    };
    // Each case pairs fields with their day count. For 2024-03-05: 2024-01-01 is 45292, then 31
    // days for January and 29 for the leap February give 45352 on 1 March, and 4 more give 45356.
    // For -1.25: the day is -1 (29 December) and 0.25 of a day is 06:00.
    const Case cases[] = {
        {1899, 12, 30, 0, 0, 0, 0.0},
        {1899, 12, 29, 6, 0, 0, -1.25},
        {1899, 12, 31, 12, 0, 0, 1.5},
        {1900, 1, 1, 0, 0, 0, 2.0},
        {2024, 3, 5, 0, 0, 0, 45356.0},
        {2000, 2, 29, 0, 0, 0, 36585.0},
        {100, 1, 1, 0, 0, 0, -657434.0},
        {9999, 12, 31, 0, 0, 0, 2958465.0},
        {1800, 1, 1, 0, 0, 0, -36522.0},
    };
    for (const Case& c : cases) {
        const XpDateTime date(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_TRUE(date.IsValid()) << c.y << "-" << c.mo << "-" << c.d;
        EXPECT_DOUBLE_EQ(static_cast<double>(date), c.value) << c.y << "-" << c.mo << "-" << c.d;
        int y, mo, d, h, mi, s, w;
        ASSERT_TRUE(date.GetDateTime(y, mo, d, h, mi, s, w));
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(mo, c.mo);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(mi, c.mi);
        EXPECT_EQ(s, c.s);
    }
}

TEST(XpDateTime, InvalidFields) {
    struct Case {
        int y, mo, d, h, mi, s;
    };
    // Each case breaks one rule. Some use 29 February outside a leap year; 1900 counts as one of
    // these because it is a century not divisible by 400. Others use a year outside 100 to 9999,
    // month 0 or 13, 31 April, or day 0. The rest put the hour, minute or second at 24 or 60.
    const Case cases[] = {
        {2023, 2, 29, 0, 0, 0}, {1900, 2, 29, 0, 0, 0}, {99, 1, 1, 0, 0, 0},  {10000, 1, 1, 0, 0, 0},
        {2024, 13, 1, 0, 0, 0}, {2024, 0, 1, 0, 0, 0},  {2024, 4, 31, 0, 0, 0}, {2024, 1, 1, 24, 0, 0},
        {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60}, {2024, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const XpDateTime date(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_FALSE(date.IsValid()) << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
        // An invalid date reports -1 for its fields and an empty date string.
        EXPECT_EQ(date.GetYear(), -1);
        EXPECT_EQ(str(date.GetDateString()), "");
    }
    EXPECT_TRUE(XpDateTime(2024, 2, 29, 0, 0, 0).IsValid());
    XpDateTime kept(2024, 1, 2, 3, 4, 5);
    // A failed SetDateTime leaves the earlier value in place.
    EXPECT_FALSE(kept.SetDateTime(2024, 2, 30, 0, 0, 0));
    EXPECT_DOUBLE_EQ(static_cast<double>(kept), static_cast<double>(XpDateTime(2024, 1, 2, 3, 4, 5)));
    EXPECT_FALSE(XpDateTime().IsValid());
    // 3000000 days lies past 9999-12-31 (2958465). 2958465.999988426 is 23:59:59 on that last day,
    // since 0.999988426 × 86400 ≈ 86399 seconds.
    EXPECT_FALSE(XpDateTime(3000000.0).IsValid());
    EXPECT_TRUE(XpDateTime(2958465.999988426).IsValid());
}

TEST(XpDateTime, ReadingFieldsRoundsTheTimeButNotTheDay) {
    const XpDateTime almost(0.999999);  // 23:59:59.91
    EXPECT_EQ(almost.GetYear(), 1899);
    EXPECT_EQ(almost.GetMonth(), 12);
    EXPECT_EQ(almost.GetDay(), 30);
    // The time part, 86399.91 seconds, rounds to 86400 and so reads as 00:00:00. The day is taken
    // before rounding and stays 30 December.
    EXPECT_EQ(almost.GetHour(), 0);
    EXPECT_EQ(almost.GetMinute(), 0);
    EXPECT_EQ(almost.GetSecond(), 0);
    const XpDateTime early(-1.25);
    EXPECT_EQ(early.GetDay(), 29);
    EXPECT_EQ(early.GetHour(), 6);
    // Weekdays count from Sunday as 0, so 30 December 1899 is a Saturday (6) and 5 March 2024 a
    // Tuesday (2). Day of year counts from 1: 2024-12-31 is 366, and 2023-03-01 is 31 + 28 + 1 =
    // 60.
    EXPECT_EQ(XpDateTime(1899, 12, 30, 0, 0, 0).GetDayOfWeek(), 6);
    EXPECT_EQ(XpDateTime(2024, 3, 5, 0, 0, 0).GetDayOfWeek(), 2);
    EXPECT_EQ(XpDateTime(2024, 12, 31, 0, 0, 0).GetDayOfYear(), 366);
    EXPECT_EQ(XpDateTime(2023, 3, 1, 0, 0, 0).GetDayOfYear(), 60);
}

TEST(XpDateTime, Strings) {
    const XpDateTime date(2024, 3, 5, 14, 7, 9);
    // The date string ends in a space, so the combined form has two spaces between date and time.
    // An invalid date gives a lone space.
    EXPECT_EQ(str(date.GetDateString()), "2024:03:05 ");
    EXPECT_EQ(str(date.GetTimeString()), "14:07:09");
    EXPECT_EQ(str(date.GetDateTimeString()), "2024:03:05  14:07:09");
    EXPECT_EQ(str(XpDateTime().GetDateTimeString()), " ");
    EXPECT_FALSE(date.GetLocalizedDateTimeString().IsEmpty());
    EXPECT_FALSE(date.GetLocalizedDateString().IsEmpty());
    // Localized forms of an invalid date are empty. Weekday names take 0 to 6 from Sunday and
    // month names 1 to 12; any other index gives an empty string.
    EXPECT_TRUE(XpDateTime().GetLocalizedTimeString().IsEmpty());
    EXPECT_EQ(str(XpDateTime::GetLocalizedWeekdayString(0, false)), "Sunday");
    EXPECT_EQ(str(XpDateTime::GetLocalizedWeekdayString(6, true)), "Sat");
    EXPECT_EQ(str(XpDateTime::GetLocalizedWeekdayString(7, true)), "");
    EXPECT_EQ(str(XpDateTime::GetLocalizedMonthString(1, false)), "January");
    EXPECT_EQ(str(XpDateTime::GetLocalizedMonthString(12, true)), "Dec");
    EXPECT_EQ(str(XpDateTime::GetLocalizedMonthString(0, true)), "");
}

TEST(XpDateTime, FromString) {
    XpDateTime date;
    // FromString takes numbers as year, month, day, hour, minute, second, and missing time fields
    // become zero.
    EXPECT_TRUE(date.FromString("2024-03-05", "%d-%d-%d"));
    EXPECT_EQ(date, XpDateTime(2024, 3, 5, 0, 0, 0));
    EXPECT_TRUE(date.FromString("2024:03:05 14:07", "%d:%d:%d %d:%d"));
    EXPECT_EQ(date, XpDateTime(2024, 3, 5, 14, 7, 0));
    EXPECT_TRUE(date.FromString("2024:03:05 14:07:09", "%d:%d:%d %d:%d:%d"));
    EXPECT_EQ(date.GetSecond(), 9);
    // Two numbers are not enough for a date, so this fails and the earlier value, with its 9
    // seconds, stays.
    EXPECT_FALSE(date.FromString("2024-03", "%d-%d"));
    EXPECT_EQ(date.GetSecond(), 9);  // unchanged
    EXPECT_FALSE(date.FromString("2023-02-29", "%d-%d-%d"));
}

TEST(XpDateTime, LinearOrderBeforeDayZero) {
    const XpDateTime six(-1.25);     // 29 December 1899, 06:00
    const XpDateTime noon(-1.5);     // 29 December 1899, 12:00
    const XpDateTime midnight(-1.0); // 29 December 1899, 00:00
    // Ordering follows real time, not the raw double: -1.25 (06:00) sorts before -1.5 (12:00)
    // although -1.25 is the larger number.
    EXPECT_TRUE(six < noon);
    EXPECT_TRUE(midnight < six);
    EXPECT_TRUE(noon < XpDateTime(0.0));
    XpDateTime shifted(midnight);
    // Shifts cross day zero by real time. -1.0 plus 6 hours is -1.25. Plus 24 more hours gives 30
    // December 06:00, which is 0.25. Minus 12 hours gives 29 December 18:00, which is -1.75 with
    // its fraction again read forward.
    shifted.ShiftToFoward(6, 0, 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(shifted), -1.25);
    shifted.ShiftToFoward(24, 0, 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(shifted), 0.25);
    shifted.ShiftToBackward(12, 0, 0);
    EXPECT_DOUBLE_EQ(static_cast<double>(shifted), -1.75);
    EXPECT_EQ(shifted.GetHour(), 18);
    EXPECT_EQ(shifted.GetDay(), 29);
    const XpDateTimeSpan gap = noon - six;
    EXPECT_EQ(gap.GetTotalHours(), 6);
}

TEST(XpDateTime, ArithmeticAndSpans) {
    const XpDateTime start(2024, 2, 28, 12, 0, 0);
    // 2024 is a leap year, so 28 February 12:00 plus 1 day 12 hours crosses 29 February and lands
    // on 1 March 00:00.
    const XpDateTime next = start + XpDateTimeSpan(1, 12, 0, 0);
    EXPECT_EQ(next, XpDateTime(2024, 3, 1, 0, 0, 0));
    EXPECT_EQ(next - XpDateTimeSpan(1, 12, 0, 0), start);
    long long seconds = 0;
    // Span gives the difference in whole seconds: 36 × 3600 = 129600. With an invalid date it
    // returns false and sets the count to 0.
    EXPECT_TRUE(next.Span(start, seconds));
    EXPECT_EQ(seconds, 36 * 3600);
    EXPECT_FALSE(XpDateTime().Span(start, seconds));
    EXPECT_EQ(seconds, 0);
    const XpDateTime late(9999, 12, 31, 0, 0, 0);
    // One day past 9999-12-31 is out of range, so operator+ yields an invalid date.
    EXPECT_FALSE((late + XpDateTimeSpan(1, 0, 0, 0)).IsValid());
    XpDateTime moved(late);
    moved += XpDateTimeSpan(1, 0, 0, 0);
    EXPECT_TRUE(moved.IsValid());  // the in-place form keeps its flag
    EXPECT_EQ((next - start).GetTotalHours(), 36);
}

TEST(XpDateTimeSpan, Parts) {
    const XpDateTimeSpan span(1, 12, 0, 0);
    EXPECT_EQ(span.GetDays(), 1);
    EXPECT_EQ(span.GetHours(), 12);
    EXPECT_EQ(span.GetTotalHours(), 36);
    const XpDateTimeSpan odd(0, 1, 2, 3);
    // 1 hour, 2 minutes and 3 seconds is 3600 + 120 + 3 = 3723 seconds. Negation flips the sign of
    // the total.
    EXPECT_EQ(odd.GetTotalSeconds(), 3723);
    EXPECT_EQ(odd.GetMinutes(), 2);
    EXPECT_EQ(odd.GetSeconds(), 3);
    EXPECT_EQ((-odd).GetTotalSeconds(), -3723);
    // 0.99999999 days is about 86399.999 seconds, so the total rounds up to 1 day. GetDays takes
    // the day part before rounding and gives 0.
    EXPECT_EQ(XpDateTimeSpan(0.99999999).GetTotalDays(), 1);  // rounded by half a second
    EXPECT_EQ(XpDateTimeSpan(0.99999999).GetDays(), 0);

    // 4000000 days is beyond the span range. An invalid operand makes a sum invalid with value 0,
    // makes every ordering comparison false and makes != true.
    const XpDateTimeSpan invalid(4000000.0);
    EXPECT_FALSE(invalid.IsValid());
    const XpDateTimeSpan sum = span + invalid;
    EXPECT_FALSE(sum.IsValid());
    EXPECT_EQ(static_cast<double>(sum), 0.0);
    EXPECT_TRUE(XpDateTimeSpan().IsValid());
    EXPECT_FALSE(span < invalid);
    EXPECT_FALSE(span > invalid);
    EXPECT_FALSE(span <= invalid);
    EXPECT_TRUE(span <= span);
    EXPECT_TRUE(odd < span);
    EXPECT_TRUE(span != invalid);
    EXPECT_TRUE((span - span) == XpDateTimeSpan());
}

TEST(XpDateTime, PosixTimesThroughTheLocalZone) {
    // Berlin is UTC+1 in winter and UTC+2 in summer, so midnight UTC reads as 01:00 in January and
    // 02:00 in July. Converting back must return the same POSIX time, so daylight saving has to be
    // applied in both directions.
    const ScopedTimeZone zone("Europe/Berlin");
    struct Case {
        long posix;
        int y, mo, d, h;
    };
    const Case cases[] = {
        {1704067200L, 2024, 1, 1, 1},   // winter: UTC+1
        {1719792000L, 2024, 7, 1, 2},   // summer: UTC+2
    };
    for (const Case& c : cases) {
        const XpDateTime date(c.posix);
        EXPECT_EQ(date.GetYear(), c.y);
        EXPECT_EQ(date.GetMonth(), c.mo);
        EXPECT_EQ(date.GetDay(), c.d);
        EXPECT_EQ(date.GetHour(), c.h);
        EXPECT_EQ(static_cast<long>(date), c.posix) << "a summer date must not move by an hour";
    }
    // An invalid date converts to -1.
    EXPECT_EQ(static_cast<long>(XpDateTime()), -1L);
    const XpDateTime now = XpDateTime::GetNow();
    EXPECT_TRUE(now.IsValid());
}
