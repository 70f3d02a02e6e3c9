#pragma once

#include "TavoRuntime/Date.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tavo {

// Internet date-time in UTC with whole seconds: "2025-03-07T14:05:09Z"
// (the fraction of a second is dropped, rounding toward the past).
std::string formatISO8601(Date date);

// The same with six fractional digits: "2025-03-07T14:05:09.123456Z".
std::string formatISO8601WithFractionalSeconds(Date date);

// Reads an internet date-time with whole seconds: "yyyy-MM-ddTHH:mm:ss" followed
// by "Z" or an offset "+hh:mm" / "-hh:mm" (also "+hhmm"). A fraction of a second,
// a missing zone or an invalid field gives nullopt.
std::optional<Date> parseISO8601(std::string_view text);

// Like parseISO8601, but requires a fraction of a second; digits beyond the
// sixth are rounded to the microsecond.
std::optional<Date> parseISO8601WithFractionalSeconds(std::string_view text);

}  // namespace tavo
