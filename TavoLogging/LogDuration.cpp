/*
 * Maps each export span to its stored text, its display title and its length in seconds, one
 * switch per mapping; parsing searches kAllLogDurations for the matching text.
 */
#include "TavoLogging/LogDuration.hpp"

namespace tavo {

std::string_view rawValue(LogDuration duration) {
    switch (duration) {
        case LogDuration::last15Minutes: return "last15Minutes";
        case LogDuration::lastHour: return "lastHour";
        case LogDuration::last2Hours: return "last2Hours";
        case LogDuration::last24Hours: return "last24Hours";
        case LogDuration::last7Days: return "last7Days";
        case LogDuration::everything: return "everything";
    }
    // Reached only by a value outside the enumerators, which falls back to the text of everything.
    return "everything";
}

std::optional<LogDuration> logDurationFromRawValue(std::string_view text) {
    for (const LogDuration duration : kAllLogDurations) {
        // Exact, case-sensitive match: "LastHour" gives nullopt.
        if (rawValue(duration) == text) return duration;
    }
    return std::nullopt;
}

std::string_view title(LogDuration duration) {
    switch (duration) {
        case LogDuration::last15Minutes: return "Last 15 minutes";
        case LogDuration::lastHour: return "Last hour";
        case LogDuration::last2Hours: return "Last 2 hours";
        case LogDuration::last24Hours: return "Last 24 hours";
        case LogDuration::last7Days: return "Last 7 days";
        case LogDuration::everything: return "Everything";
    }
    return "Everything";
}

std::optional<std::chrono::seconds> interval(LogDuration duration) {
    switch (duration) {
        // Lengths in seconds: 900 is 15 × 60, and 604800 is 7 × 86400.
        case LogDuration::last15Minutes: return std::chrono::seconds{900};
        case LogDuration::lastHour: return std::chrono::seconds{3600};
        case LogDuration::last2Hours: return std::chrono::seconds{7200};
        case LogDuration::last24Hours: return std::chrono::seconds{86400};
        case LogDuration::last7Days: return std::chrono::seconds{604800};
        case LogDuration::everything: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tavo
