/*
 * Maps runs, items, dates and durations to the words, symbol names and RunColor values that the
 * Activity views show. The date helpers choose between today, yesterday and a full date by the day
 * boundaries of the given calendar. Every duration is cut to whole seconds by wholeSeconds before
 * it is worded. Title, summary, symbol and colour switch on the run's outcome first and on its
 * kind second.
 */
#include "Pictavo/Models/RunFormatting.hpp"

#include "Pictavo/Models/MomentText.hpp"

#include <fmt/format.h>


#include <cmath>

namespace tavo {

namespace {

std::string kindWordTitle(RunRecord::Kind kind) {
    switch (kind) {
        case RunRecord::Kind::import: return "Import";
        case RunRecord::Kind::sync: return "Sync";
        case RunRecord::Kind::revert: return "Review";
    }
    // Reached only for a value outside the enumeration.
    return {};
}


}  // namespace

// These overloads pass the default QLocale on to the MomentText versions that take a locale.
std::string shortTimeText(Date date, const Calendar& calendar) { return shortTimeText(date, calendar, QLocale()); }

std::string abbreviatedDateTimeText(Date date, const Calendar& calendar) {
    return abbreviatedDateTimeText(date, calendar, QLocale());
}

std::string relativeDateText(Date date, bool capitalized, Date now, const Calendar& calendar) {
    // Day bounds come from the calendar rather than from adding 24 hours, so days of 23 or 25
    // hours still split correctly.
    const Date todayStart = calendar.startOfDay(now);
    // For days of 23 to 25 hours, 36 h after midnight always lands in the next day: today 00:00
    // plus 36 h is noon tomorrow, whose start of day is tomorrow 00:00.
    const Date tomorrowStart = calendar.startOfDay(todayStart + std::chrono::hours(36));
    // One microsecond before today's start lies in yesterday, so its start of day is yesterday's
    // start.
    const Date yesterdayStart = calendar.startOfDay(todayStart - std::chrono::microseconds(1));
    if (date >= todayStart && date < tomorrowStart) {
        return std::string(capitalized ? "Today at " : "today at ") + shortTimeText(date, calendar);
    }
    if (date >= yesterdayStart && date < todayStart) {
        return std::string(capitalized ? "Yesterday at " : "yesterday at ") + shortTimeText(date, calendar);
    }
    // Tomorrow, later days and anything before yesterday all get the abbreviated date with the
    // time.
    return abbreviatedDateTimeText(date, calendar);
}

std::int64_t wholeSeconds(std::chrono::duration<double> duration) {
    const double seconds = duration.count();
    // Truncates toward zero, so 89.9 s gives 89; NaN, infinities, zero and negatives all give 0.
    return std::isfinite(seconds) && seconds > 0 ? static_cast<std::int64_t>(seconds) : 0;
}

std::string durationText(std::chrono::duration<double> duration) {
    const std::int64_t seconds = wholeSeconds(duration);
    if (seconds < 1) return "under a second";
    // For example, 89.9 s reads "89 s", 90 s reads "1.5 min" and 125 s reads "2.1 min" (125 / 60 =
    // 2.083).
    if (seconds < 90) return fmt::format("{} s", seconds);
    return fmt::format("{:.1f} min", static_cast<double>(seconds) / 60.0);
}

std::string runTitle(const RunRecord& run) {
    const std::string word = kindWordTitle(run.kind);
    switch (run.outcome.caseOf()) {
        case RunRecord::Outcome::Case::finished: return word;
        case RunRecord::Outcome::Case::cancelled: return word + " cancelled";
        case RunRecord::Outcome::Case::failed: return word + " failed";
    }
    return word;
}

std::string runSummary(const RunRecord& run) {
    switch (run.outcome.caseOf()) {
        case RunRecord::Outcome::Case::failed: return run.outcome.message();
        case RunRecord::Outcome::Case::cancelled:
            // For example, a run cancelled after 12 imports reads "12 imported before it stopped".
            if (run.imported > 0) return std::to_string(run.imported) + " imported before it stopped";
            return "Nothing was changed";
        case RunRecord::Outcome::Case::finished: break;
    }
    if (run.kind == RunRecord::Kind::revert) {
        return std::to_string(run.removed) + " removed, " + std::to_string(run.kept) + " kept";
    }
    // For example, 12 imported with 1 failure and 2 warnings reads "12 imported, 1 failed, 2 to
    // check"; nothing imported and no problems reads "Nothing new".
    std::string text = run.imported > 0 ? std::to_string(run.imported) + " imported" : std::string("Nothing new");
    if (run.failures > 0) text += ", " + std::to_string(run.failures) + " failed";
    if (run.warnings > 0) text += ", " + std::to_string(run.warnings) + " to check";
    return text;
}

std::string outcomeSymbol(const RunRecord& run) {
    switch (run.outcome.caseOf()) {
        case RunRecord::Outcome::Case::finished:
            // Failures take precedence over the kind, so a finished review with failures also
            // shows the exclamation symbol.
            if (run.failures > 0) return "exclamationmark.circle.fill";
            if (run.kind == RunRecord::Kind::revert) return "arrow.uturn.backward.circle.fill";
            return "checkmark.circle.fill";
        case RunRecord::Outcome::Case::cancelled: return "minus.circle.fill";
        case RunRecord::Outcome::Case::failed: return "xmark.circle.fill";
    }
    return {};
}

RunColor outcomeColor(const RunRecord& run) {
    switch (run.outcome.caseOf()) {
        // Orange marks a finished run with failures, matching outcomeSymbol; warnings alone keep
        // it green.
        case RunRecord::Outcome::Case::finished: return run.failures > 0 ? RunColor::orange : RunColor::green;
        case RunRecord::Outcome::Case::cancelled: return RunColor::secondary;
        case RunRecord::Outcome::Case::failed: return RunColor::red;
    }
    return RunColor::secondary;
}

std::string itemSymbol(RunItem::Kind kind) {
    switch (kind) {
        case RunItem::Kind::warning: return "exclamationmark.triangle.fill";
        case RunItem::Kind::failure: return "xmark.octagon.fill";
        case RunItem::Kind::leftAlone: return "hand.raised.fill";
    }
    return {};
}

RunColor itemColor(RunItem::Kind kind) {
    switch (kind) {
        case RunItem::Kind::warning: return RunColor::orange;
        case RunItem::Kind::failure: return RunColor::red;
        case RunItem::Kind::leftAlone: return RunColor::secondary;
    }
    return RunColor::secondary;
}


}  // namespace tavo
