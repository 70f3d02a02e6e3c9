#pragma once

// The texts and rules of the day chooser, apart from its widgets: the
// explanation, the mode segments, the chosen-days row, each row's texts, and
// the edits the pane makes to the window's selection.

#include "ImportPipeline/DaySummary.hpp"
#include "Pictavo/Models/SyncFlowPurpose.hpp"
#include "Pictavo/Views/DaySelection.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"

#include <QLocale>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace tavo::daychooser {

// The paragraph above the mode picker.
std::string explanation(const std::vector<DaySummary>& days, const SyncFlowPurpose& purpose,
                        const std::string& destinationName, const std::string& removalExplanation);

// The mode picker's segments, in the order of DaySelection::Mode.
std::array<std::string, 3> segmentTitles(const SyncFlowPurpose& purpose);

// How many listed days are chosen (keys of unlisted days do not count).
std::size_t chosenListedDays(const std::vector<DaySummary>& days, const DaySelection& selection);
// "All days" is on when the list is not empty and every listed day is chosen.
bool allDaysOn(const std::vector<DaySummary>& days, const DaySelection& selection);
std::string allDaysHelp(const std::vector<DaySummary>& days, const DaySelection& selection);
// "2 of 5 chosen".
std::string chosenCountText(const std::vector<DaySummary>& days, const DaySelection& selection);

// What one row shows.
struct RowContent {
    std::string title;
    std::optional<std::string> filenames;  // the first four names, ", …" when there are more
    std::string countText;                 // "1 item", "3 items"
    std::optional<std::string> bytesText;  // only for a byte total above 0
    bool included = false;
    double opacity = 1.0;

    friend bool operator==(const RowContent&, const RowContent&) = default;
};

RowContent row(const DaySummary& day, const DaySelection& selection, Date now,
               const Calendar& calendar = Calendar::current(), const QLocale& locale = QLocale());

// "Undated", "Today", "Yesterday", or the day in the locale's complete date style.
std::string dayTitle(const DayKey& day, Date now, const Calendar& calendar = Calendar::current(),
                     const QLocale& locale = QLocale());

// The edits the pane makes, each touching only the fields it names.
void chooseAll(DaySelection& selection, const std::vector<DaySummary>& days);   // shown, new days, "All days" on
void chooseNone(DaySelection& selection);                                        // "All days" off
void toggle(DaySelection& selection, const DayKey& day, bool take);               // a row's toggle
void applyPreset(DaySelection& selection, std::int64_t daysBack, Date now,
                 const Calendar& calendar = Calendar::current());                  // "Today" 0, "Last 7 Days" 6, "Last 30 Days" 29
// The date picker names a calendar day; only that day counts.
void pickDate(DaySelection& selection, std::int64_t year, std::int64_t month, std::int64_t day,
              const Calendar& calendar = Calendar::current());

}  // namespace tavo::daychooser
