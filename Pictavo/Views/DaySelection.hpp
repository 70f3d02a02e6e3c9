#pragma once

// The Sync window's choice of capture days: everything, every day from a date
// on, or chosen days. The window owns one for as long as it is open; the day
// chooser edits it and confirming turns it into an ImportSelection.

#include "ImportPipeline/DaySummary.hpp"
#include "ImportPipeline/ImportSelection.hpp"
#include "TavoCore/DayKey.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <cstdint>
#include <set>
#include <vector>

namespace tavo {

struct DaySelection {
    enum class Mode : std::uint8_t { everything, fromDate, days };

    Mode mode = Mode::everything;
    // Only its calendar day counts, never its time.
    Date fromDate{};
    std::set<DayKey> chosenDays;

    // Mode everything, the start of today moved back six days, no chosen days.
    static DaySelection defaults(Date now, const Calendar& calendar = Calendar::current());

    // `now` moved back by `days` calendar days, time of day kept (the presets
    // "Today", "Last 7 Days", "Last 30 Days"); `now` when the calendar cannot
    // form that date.
    static Date movedBack(Date now, std::int64_t days, const Calendar& calendar = Calendar::current());

    // What confirming this selection asks for.
    ImportSelection importSelection(const Calendar& calendar = Calendar::current()) const;

    // Whether a listed day is taken: in mode days its key is chosen; otherwise
    // the start of the day is included by importSelection().
    bool includes(const DayKey& day, const Calendar& calendar = Calendar::current()) const;

    // The keys of every listed day.
    static std::set<DayKey> keysOf(const std::vector<DaySummary>& days);

    friend bool operator==(const DaySelection&, const DaySelection&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::DaySelection> {
    std::size_t operator()(const tavo::DaySelection& s) const noexcept {
        return tavo::Hasher().combineAll(s.mode, s.fromDate, s.chosenDays).finalize();
    }
};
