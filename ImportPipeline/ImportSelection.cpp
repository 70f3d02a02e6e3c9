/*
 * Builds selections and applies them. lastDays turns a day count into a `from` instant at the
 * start of a day. includes and totals test a date or a day summary against whichever of the three
 * cases the selection holds, using the calendar passed in.
 */
#include "ImportPipeline/ImportSelection.hpp"

#include "ImportPipeline/DaySummary.hpp"

namespace tavo {

ImportSelection ImportSelection::lastDays(std::int64_t n, const Clock& clock, const Calendar& calendar) {
    const Date today = calendar.startOfDay(clock.now());
    // Day arithmetic on the fields, not n * 86400 s: days across a daylight
    // saving change are 23 or 25 hours long.
    DateComponents fields = calendar.components(today);
    // Only year, month and day are set, with the day lowered by n; the time fields stay empty.
    DateComponents back{fields.year, fields.month, fields.day ? std::optional(*fields.day - n) : std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const std::optional<Date> start = calendar.date(back);
    // The result is snapped to the day's start again. When the calendar cannot form the date, the
    // selection starts at the start of today, as it does for n = 0.
    return from(start ? calendar.startOfDay(*start) : today);
}

std::optional<Date> ImportSelection::startDate() const {
    if (const auto* f = std::get_if<From>(&value_)) return f->start;
    return std::nullopt;
}

bool ImportSelection::includes(const std::optional<Date>& date, const Calendar& calendar) const {
    if (!date) return true;
    switch (caseOf()) {
        case Case::everything: return true;
        case Case::from: return *date >= std::get<From>(value_).start;
        // Matched by calendar day, so any time within a listed day counts.
        case Case::days: return std::get<Days>(value_).days.contains(DayKey::from(*date, calendar));
    }
    return true;
}

std::pair<std::int64_t, std::int64_t> ImportSelection::totals(const std::vector<DaySummary>& in,
                                                              const Calendar& calendar) const {
    std::int64_t count = 0;
    std::int64_t bytes = 0;
    for (const DaySummary& row : in) {
        const Date dayStart = row.day.date(calendar);
        bool taken = true;
        switch (caseOf()) {
            case Case::everything: taken = true; break;
            case Case::from: taken = dayStart >= std::get<From>(value_).start; break;
            case Case::days: taken = std::get<Days>(value_).days.contains(DayKey::from(dayStart, calendar)); break;
        }
        if (!taken) continue;
        count += row.count;
        bytes += row.bytes;
    }
    return {count, bytes};
}

}  // namespace tavo
