#pragma once

#include "Pictavo/Models/ByteCountText.hpp"

// The words, symbols and colours by which the Activity views show a run, a
// date, a length of time and a byte count. Pure functions: the views and the
// tests call them with the values they show.

#include "TavoCore/RunItem.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"

#include <chrono>
#include <cstdint>
#include <string>

namespace tavo {

// The colours a run or an item is shown in; `tint` is the accent colour.
enum class RunColor : std::uint8_t { green, orange, red, secondary, tint };

// "Today at " / "Yesterday at " + the short time (lower-case first letter when
// not capitalized), else the abbreviated date with the short time.
std::string relativeDateText(Date date, bool capitalized, Date now = systemNow(),
                             const Calendar& calendar = Calendar::current());
// The date's time in the locale's short time style.
std::string shortTimeText(Date date, const Calendar& calendar = Calendar::current());
// The date in the locale's abbreviated date style and short time style.
std::string abbreviatedDateTimeText(Date date, const Calendar& calendar = Calendar::current());

// The whole seconds of a run's duration, fractions dropped (0 for a negative
// or non-finite span): the one rounding of every duration the windows show,
// so Activity, the Sync window and the log report agree on one run.
std::int64_t wholeSeconds(std::chrono::duration<double> duration);

// "under a second", whole seconds + " s" below 90 s, else "%.1f min".
std::string durationText(std::chrono::duration<double> duration);

// "Import", "Sync" or "Review", with " cancelled" or " failed".
std::string runTitle(const RunRecord& run);
// One line that sums the run up.
std::string runSummary(const RunRecord& run);
// The name of the symbol of the run's outcome.
std::string outcomeSymbol(const RunRecord& run);
RunColor outcomeColor(const RunRecord& run);

std::string itemSymbol(RunItem::Kind kind);
RunColor itemColor(RunItem::Kind kind);

}  // namespace tavo
