/*
 * Produces the day chooser's strings and applies its selection edits as plain functions over a
 * DaySummary list and a DaySelection. QDate and QLocale are used only to format dates. Counts and
 * the "All days" state look only at listed days, so chosen keys of days no longer listed are
 * ignored. Each edit function changes a single field of the selection.
 */
#include "Pictavo/Views/DayChooserContent.hpp"

#include "Pictavo/Models/CameraText.hpp"

#include "Pictavo/Views/SyncWindowFormat.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <QDate>

#include <fmt/format.h>

namespace tavo::daychooser {

std::string explanation(const std::vector<DaySummary>& days, const SyncFlowPurpose& purpose,
                        const std::string& destinationName, const std::string& removalExplanation) {
    // A review's text depends only on the destination and the removal explanation, not on the
    // days.
    if (purpose.isReview()) {
        return "Choose which days to keep. Everything else this import added to " + destinationName +
               " is removed, and only that: nothing that was already there is touched, and anything you have deleted "
               "yourself is skipped. " +
               removalExplanation;
    }
    // For example, two days with 3 and 1 items give "4 items on the camera across 2 days."
    std::int64_t items = 0;
    for (const auto& day : days) items += day.count;
    const auto dayCount = static_cast<std::int64_t>(days.size());
    return fmt::format("{} {} on the camera across {} {}.", items, pluralWord(items, "item", "items"), dayCount,
                       pluralWord(dayCount, "day", "days")) +
           " Anything already in " + destinationName + " is recognised as it is checked and skipped." +
           " Days you leave out are remembered and never asked about again.";
}

std::array<std::string, 3> segmentTitles(const SyncFlowPurpose& purpose) {
    if (purpose.isReview()) return {"Keep everything", "Keep from a date", "Keep chosen days"};
    return {"Everything", "From a date", "Chosen days"};
}

std::size_t chosenListedDays(const std::vector<DaySummary>& days, const DaySelection& selection) {
    std::size_t chosen = 0;
    // Example: with chosen keys A, B and X and listed days A, B and C, this returns 2.
    for (const auto& day : days) chosen += selection.chosenDays.contains(day.day) ? 1 : 0;
    return chosen;
}

bool allDaysOn(const std::vector<DaySummary>& days, const DaySelection& selection) {
    // An empty list is never "all on", although its count reads "0 of 0 chosen".
    return !days.empty() && chosenListedDays(days, selection) == days.size();
}

std::string allDaysHelp(const std::vector<DaySummary>& days, const DaySelection& selection) {
    // Follows the checkbox: an empty list offers to turn days on.
    return allDaysOn(days, selection) ? "Turn every day off" : "Turn every day on";
}

std::string chosenCountText(const std::vector<DaySummary>& days, const DaySelection& selection) {
    return fmt::format("{} of {} chosen", chosenListedDays(days, selection), days.size());
}

std::string dayTitle(const DayKey& day, Date now, const Calendar& calendar, const QLocale& locale) {
    // A key with a year below 2 is titled "Undated" without consulting the calendar.
    if (day.year < 2) return "Undated";
    const Date start = day.date(calendar);
    const DayKey today = DayKey::from(now, calendar);
    const DayKey shown = DayKey::from(start, calendar);
    if (shown == today) return "Today";
    // Yesterday is the start of today moved back one calendar day, then turned into a key for
    // comparison.
    if (shown == DayKey::from(DaySelection::movedBack(calendar.startOfDay(now), 1, calendar), calendar)) return "Yesterday";
    const QDate date(static_cast<int>(shown.year), static_cast<int>(shown.month), static_cast<int>(shown.day));
    return locale.toString(date, QLocale::LongFormat).toStdString();
}

RowContent row(const DaySummary& day, const DaySelection& selection, Date now, const Calendar& calendar,
               const QLocale& locale) {
    RowContent content;
    content.title = dayTitle(day.day, now, calendar, locale);
    if (!day.filenames.empty()) {
        std::string names;
        // At most four names are joined. With five or more, ", …" follows, so five names show the
        // first four and the ellipsis.
        for (std::size_t i = 0; i < day.filenames.size() && i < 4; ++i) {
            if (i > 0) names += ", ";
            names += cameraTextAsShown(day.filenames[i]);
        }
        if (day.filenames.size() >= 5) names += ", \u2026";
        content.filenames = names;
    }
    content.countText = fmt::format("{} {}", day.count, pluralWord(day.count, "item", "items"));
    // A byte total of zero or less leaves bytesText empty, and the row shows no size.
    if (day.bytes > 0) content.bytesText = byteCountText(day.bytes);
    content.included = selection.includes(day.day, calendar);
    // 0.55 matches the fade DayRow applies to a day that is not taken.
    content.opacity = content.included ? 1.0 : 0.55;
    return content;
}

void chooseAll(DaySelection& selection, const std::vector<DaySummary>& days) {
    selection.chosenDays = DaySelection::keysOf(days);
}

void chooseNone(DaySelection& selection) { selection.chosenDays.clear(); }

void toggle(DaySelection& selection, const DayKey& day, bool take) {
    if (take) {
        selection.chosenDays.insert(day);
    } else {
        selection.chosenDays.erase(day);
    }
}

void applyPreset(DaySelection& selection, std::int64_t daysBack, Date now, const Calendar& calendar) {
    // Keeps now's time of day. importSelection later takes the start of fromDate's day, so only
    // the day counts.
    selection.fromDate = DaySelection::movedBack(now, daysBack, calendar);
}

void pickDate(DaySelection& selection, std::int64_t year, std::int64_t month, std::int64_t day, const Calendar& calendar) {
    DateComponents fields;
    fields.year = year;
    fields.month = month;
    fields.day = day;
    // Fields the calendar cannot turn into a date leave fromDate as it was.
    if (const auto date = calendar.date(fields)) selection.fromDate = *date;
}

}  // namespace tavo::daychooser
