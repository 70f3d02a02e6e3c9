#pragma once

// The small texts of the logging model, the report and the Logging pane:
// byte sizes, dates in the user's locale, durations and character counts.
// Pure functions, so the texts are tested without a window.

#include "Pictavo/Models/ByteCountText.hpp"
#include "TavoRuntime/Date.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

struct LoggingTexts {

    // The date in the long style with the time to the second ("December 13,
    // 2026 at 16:05:09" in en_US), in the user's locale and time zone.
    static std::string longDateTime(Date date);
    // The abbreviated date with the time to the second ("Dec 13, 2026 16:05:09").
    static std::string abbreviatedDateTime(Date date);
    // The abbreviated date with the short time ("Dec 13, 2026 16:05").
    static std::string abbreviatedDateShortTime(Date date);

    // "Today at 09:07", "Yesterday at 23:10", else the abbreviated date and
    // the short time; with `capitalized` false the first letter is lower case.
    static std::string relativeDate(Date date, Date now, bool capitalized);

    // "under a second", "%.0f s" below 90 s, else "%.1f min" (a point, always).
    static std::string durationText(double seconds);
    template <class Rep, class Period>
    static std::string durationText(std::chrono::duration<Rep, Period> d) {
        return durationText(std::chrono::duration<double>(d).count());
    }

    // Characters as the user sees them (grapheme clusters), not bytes.
    static std::int64_t characterCount(std::string_view text);
    // The first `limit` user-perceived characters of `text`.
    static std::string prefixCharacters(std::string_view text, std::int64_t limit);
    // `text` without white space and line breaks at either end.
    static std::string trimmed(std::string_view text);

    // "1 file" or "<n> files".
    static std::string fileCountText(std::int64_t count);

    // The usage line of the Logging pane.
    static std::string usageLine(bool isEnabled, std::optional<Date> enabledAt, std::int64_t fileCount,
                                 std::int64_t diskUsage, Date now);
};

}  // namespace tavo
