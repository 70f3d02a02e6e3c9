/*
 * Turns run numbers into the short texts of the Sync window's panes: a singular or plural word for
 * a count, a duration in whole seconds, and the labelled cells of a running tally.
 */
#include "Pictavo/Views/SyncWindowFormat.hpp"

#include "Pictavo/Models/RunFormatting.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>

namespace tavo {

std::string_view pluralWord(std::int64_t count, std::string_view singular, std::string_view plural) {
    return count == 1 ? singular : plural;
}

std::string tookText(std::chrono::duration<double> elapsed) {
    // Negative or non-finite spans (a clock that stepped back) read as the shortest time.
    const std::int64_t whole = wholeSeconds(elapsed);
    // Above 59 s it shows minutes and the leftover seconds: 125 gives "2 min 5 s", 60 gives "1 min
    // 0 s"; below that, 0 is raised to "1 s".
    if (whole > 59) return fmt::format("{} min {} s", whole / 60, whole % 60);
    return fmt::format("{} s", std::max<std::int64_t>(whole, 1));
}

std::vector<CountCell> liveCountCells(const RunProgress& progress) {
    std::vector<CountCell> cells{
        {"Added", std::to_string(progress.imported)},
        {"Skipped", std::to_string(progress.itemsSkipped)},
        {"Transferred", byteCountText(progress.bytesSoFar())},
    };
    // The three fixed cells always come first; Failed, then To check, are appended only when
    // nonzero.
    if (const auto failed = progress.failures(); failed > 0) cells.push_back({"Failed", std::to_string(failed)});
    if (const auto toCheck = progress.warnings(); toCheck > 0) cells.push_back({"To check", std::to_string(toCheck)});
    return cells;
}

}  // namespace tavo
