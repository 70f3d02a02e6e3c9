#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string_view>

namespace tavo {

// The time span of a log export.
enum class LogDuration { last15Minutes, lastHour, last2Hours, last24Hours, last7Days, everything };

// Every span, in order.
inline constexpr std::array<LogDuration, 6> kAllLogDurations = {
    LogDuration::last15Minutes, LogDuration::lastHour,  LogDuration::last2Hours,
    LogDuration::last24Hours,   LogDuration::last7Days, LogDuration::everything};

// The raw value: the case name ("lastHour").
std::string_view rawValue(LogDuration duration);
std::optional<LogDuration> logDurationFromRawValue(std::string_view rawValue);

// "Last 15 minutes", "Last hour", "Last 2 hours", "Last 24 hours", "Last 7 days", "Everything".
std::string_view title(LogDuration duration);

// The span's length; nullopt for everything.
std::optional<std::chrono::seconds> interval(LogDuration duration);

}  // namespace tavo
