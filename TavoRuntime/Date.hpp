#pragma once

#include <chrono>
#include <cstdint>

namespace tavo {

// An instant, at the microsecond precision every stored date keeps.
using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;

// A span of time between two dates or on the monotonic clock.
using Microseconds = std::chrono::microseconds;

// Seconds from 1970-01-01 to 2001-01-01 00:00:00 UTC, the reference date of the
// stored "seconds since reference date" values.
inline constexpr std::int64_t kReferenceDateOffsetSeconds = 978'307'200;

// The span of seconds since 1970 that a stored date may hold: the years 1 to
// 9999 of the proleptic Gregorian calendar, start inclusive, end exclusive.
// A stored number outside it is damage, not a date.
inline constexpr double kEarliestStoredSecondsSince1970 = -62'135'596'800.0;  // 0001-01-01 00:00:00 UTC
inline constexpr double kEndOfStoredSecondsSince1970 = 253'402'300'800.0;     // 10000-01-01 00:00:00 UTC

// Builds a date from seconds since 1970, rounded to the nearest microsecond so
// that a date written as a double and read back compares equal. Numbers beyond
// what a date can hold give its representable ends.
Date dateFromSecondsSince1970(double seconds);
double secondsSince1970(Date date);

// The same against 2001-01-01 00:00:00 UTC.
Date dateFromSecondsSinceReferenceDate(double seconds);
double secondsSinceReferenceDate(Date date);

// Whole seconds since 1970, truncated toward zero.
std::int64_t wholeSecondsSince1970(Date date);

// 0001-01-01 00:00:00 UTC and 4001-01-01 00:00:00 UTC: the fixed far dates used
// where a date is unknown.
Date distantPast();
Date distantFuture();

// The current system time at microsecond precision. Code that needs "now"
// takes a Clock instead; this is what the system clock answers.
Date systemNow();

}  // namespace tavo
