#pragma once

// Number formatting shared by the Sync window's panes: byte counts, durations,
// singular/plural words and the count cells of a live tally. Pure functions,
// so every text is tested without a window.

#include "Pictavo/Models/ByteCountText.hpp"
#include "TavoService/RunProgress.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// One cell of a counts row: the value over its label.
struct CountCell {
    std::string label;
    std::string value;

    friend bool operator==(const CountCell&, const CountCell&) = default;
};

// `singular` for exactly 1, `plural` for every other count (0 and negatives included).
std::string_view pluralWord(std::int64_t count, std::string_view singular, std::string_view plural);

// A duration in whole seconds: "1 min 5 s" from a minute up (no hour unit),
// otherwise at least "1 s"; fractions of a second are dropped.
std::string tookText(std::chrono::duration<double> elapsed);

// The cells of a running job's tally: "Added", "Skipped", "Transferred", then
// "Failed" and "To check" only when above 0.
std::vector<CountCell> liveCountCells(const RunProgress& progress);

}  // namespace tavo
