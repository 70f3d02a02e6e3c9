/*
 * Holds the pane's choice of days and turns it into an ImportSelection. movedBack does day
 * arithmetic through calendar components. includes answers per day, either from the chosen set or
 * from that import selection.
 */
#include "Pictavo/Views/DaySelection.hpp"

namespace tavo {

DaySelection DaySelection::defaults(Date now, const Calendar& calendar) {
    DaySelection selection;
    // Defaults to "From a date" starting six days before today, so seven days are included.
    selection.fromDate = movedBack(calendar.startOfDay(now), 6, calendar);
    return selection;
}

Date DaySelection::movedBack(Date now, std::int64_t days, const Calendar& calendar) {
    DateComponents fields = calendar.components(now);
    // With no day field, the date is returned unchanged.
    if (!fields.day) return now;
    // The calendar rolls day 0 and below back into the months before.
    *fields.day -= days;
    // Example: March 3 moved back 6 gives day -3, which the calendar rolls to February 25 in a
    // non-leap year. If no date can be built, `now` is returned.
    return calendar.date(fields).value_or(now);
}

ImportSelection DaySelection::importSelection(const Calendar& calendar) const {
    switch (mode) {
        case Mode::everything: return ImportSelection::everything();
        case Mode::fromDate: return ImportSelection::from(calendar.startOfDay(fromDate));
        case Mode::days: return ImportSelection::days(chosenDays);
    }
    // Reached only for a mode value outside the three cases.
    return ImportSelection::everything();
}

bool DaySelection::includes(const DayKey& day, const Calendar& calendar) const {
    // Chosen-days mode matches keys exactly and never converts the key to a date.
    if (mode == Mode::days) return chosenDays.contains(day);
    return importSelection(calendar).includes(day.date(calendar), calendar);
}

std::set<DayKey> DaySelection::keysOf(const std::vector<DaySummary>& days) {
    std::set<DayKey> keys;
    for (const auto& day : days) keys.insert(day.day);
    return keys;
}

}  // namespace tavo
