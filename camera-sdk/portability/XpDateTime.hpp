#pragma once

#include "camera-sdk/portability/XpString.hpp"

class XpDateTimeSpan;

// A date and time counted in days (double) from midnight starting
// 30 December 1899, proleptic Gregorian; the fraction is the time of day.
// Before day 0 the fraction still counts forward from the day's midnight
// (-1.25 is 29 December 1899, 06:00), so arithmetic runs on a linear scale.
// Valid from 1 January 100 to 31 December 9999 23:59:59.
class XpDateTime {
public:
    enum DateFormat { DateFormatDefault = 0 };
    enum TimeFormat { TimeFormatDefault = 0 };

    XpDateTime() = default;
    XpDateTime(int year, int month, int day, int hour, int minute, int second);
    explicit XpDateTime(const long& posixTime);
    XpDateTime(double value);  // NOLINT: a day count is a date
    XpDateTime(const XpDateTime&) = default;
    virtual ~XpDateTime() = default;

    XpDateTime& operator=(const XpDateTime&) = default;
    XpDateTime& operator=(const long& posixTime);
    XpDateTime& operator=(double value);

    bool SetDateTime(int year, int month, int day, int hour, int minute, int second);
    static XpDateTime GetNow();

    // Seconds since 1970 of the local date and time; -1 for an invalid value.
    explicit operator long() const;
    operator double() const { return m_value; }
    bool IsValid() const { return m_valid; }

    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const;  // 0 = Sunday
    int GetDayOfYear() const;  // 1 for 1 January
    bool GetDateTime(int& year, int& month, int& day, int& hour, int& minute, int& second, int& dayOfWeek) const;

    bool FromString(const XpStringT<char>& text, const XpStringT<char>& format);

    XpStringT<char> GetDateString(DateFormat format = DateFormatDefault) const;
    XpStringT<char> GetTimeString(TimeFormat format = TimeFormatDefault, bool withSeconds = true) const;
    XpStringT<char> GetDateTimeString(DateFormat dateFormat = DateFormatDefault,
                                      TimeFormat timeFormat = TimeFormatDefault, bool withSeconds = true) const;
    XpStringT<char> GetLocalizedDateString(DateFormat format = DateFormatDefault) const;
    XpStringT<char> GetLocalizedTimeString(TimeFormat format = TimeFormatDefault, bool withSeconds = true) const;
    XpStringT<char> GetLocalizedDateTimeString(DateFormat dateFormat = DateFormatDefault,
                                               TimeFormat timeFormat = TimeFormatDefault,
                                               bool withSeconds = true) const;
    static XpStringT<char> GetLocalizedWeekdayString(int weekday, bool abbreviated);
    static XpStringT<char> GetLocalizedMonthString(int month, bool abbreviated);

    static int GetMonthDays(int year, int month);
    static int GetTotalDays(int year, int month, int day);
    static bool IsLeapYear(int year);

    void ShiftToFoward(int hours, int minutes, int seconds);
    void ShiftToBackward(int hours, int minutes, int seconds);
    int GmtToLocalTime() { return 0; }

    XpDateTime operator+(const XpDateTimeSpan& span) const;
    XpDateTime operator-(const XpDateTimeSpan& span) const;
    XpDateTime& operator+=(const XpDateTimeSpan& span);
    XpDateTime& operator-=(const XpDateTimeSpan& span);
    XpDateTimeSpan operator-(const XpDateTime& other) const;

    bool operator==(const XpDateTime& other) const;
    bool operator!=(const XpDateTime& other) const;
    bool operator<(const XpDateTime& other) const;
    bool operator>(const XpDateTime& other) const;
    bool operator<=(const XpDateTime& other) const;
    bool operator>=(const XpDateTime& other) const;

    // Whole seconds from other to this; false (and 0) unless both are valid.
    bool Span(const XpDateTime& other, long long& seconds) const;

    static constexpr double kMinValue = -657434.0;
    static constexpr double kMaxValue = 2958465.999988426;

private:
    struct Fields {
        int year, month, day, hour, minute, second, dayOfWeek, dayOfYear;
    };
    bool dateTimeToRawInt(Fields& out) const;
    static bool inRange(double value) { return value >= kMinValue && value <= kMaxValue; }

    double m_value = 0.0;
    bool m_valid = false;
};

// The difference of two dates, in days (signed, linear).
class XpDateTimeSpan {
public:
    XpDateTimeSpan() = default;
    XpDateTimeSpan(long days, int hours, int minutes, int seconds);
    XpDateTimeSpan(double value);  // NOLINT: a day count is a span
    XpDateTimeSpan(const XpDateTimeSpan&) = default;
    virtual ~XpDateTimeSpan() = default;

    XpDateTimeSpan& operator=(const XpDateTimeSpan&) = default;
    XpDateTimeSpan& operator=(double value);
    void SetDateTimeSpan(long days, int hours, int minutes, int seconds);
    operator double() const { return m_value; }
    bool IsValid() const { return m_valid; }

    long long GetDays() const;
    long long GetTotalDays() const;
    long long GetTotalHours() const;
    long long GetTotalMinutes() const;
    long long GetTotalSeconds() const;
    int GetHours() const;
    int GetMinutes() const;
    int GetSeconds() const;

    bool operator==(const XpDateTimeSpan& other) const;
    bool operator!=(const XpDateTimeSpan& other) const;
    bool operator<(const XpDateTimeSpan& other) const;
    bool operator>(const XpDateTimeSpan& other) const;
    bool operator<=(const XpDateTimeSpan& other) const;
    bool operator>=(const XpDateTimeSpan& other) const;
    XpDateTimeSpan operator+(const XpDateTimeSpan& other) const;
    XpDateTimeSpan operator-(const XpDateTimeSpan& other) const;
    XpDateTimeSpan& operator+=(const XpDateTimeSpan& other);
    XpDateTimeSpan& operator-=(const XpDateTimeSpan& other);
    XpDateTimeSpan operator-() const;

    void checkRange();

    static constexpr double kMaxSpan = 3615899.999988426;

private:
    double roundedSeconds() const;

    bool m_valid = true;
    double m_value = 0.0;
};

// The three dates of a file held in memory.
struct XpFileTime {
    XpDateTime created;
    XpDateTime modified;
    XpDateTime accessed;
};

// Marks a stretch that relies on the default floating-point rounding; the
// default is never changed on this platform, so there is nothing to restore.
class XpTempFpuRcReset {
public:
    XpTempFpuRcReset() = default;
    ~XpTempFpuRcReset() = default;
};

extern const int gMonthDays[13];
extern const int gMonthDaysTotal[13];
