#pragma once

#include "ImportPipeline/ImportEvent.hpp"
#include "ImportPipeline/ImportRunReport.hpp"
#include "ImportPipeline/ImportSelection.hpp"

#include "TavoCore/AssetGroup.hpp"
#include "TavoCore/ScanState.hpp"

#include "TavoRuntime/Calendar.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// The small steps of an import run's body that the coordinator shares with
// its log lines and its progress accounting.
struct ImportRunHelpers {
    // The text after ", selection " in a run's start line: "none", "everything",
    // "from 2024-05-01 14:30:00 +0000", or "3 days (2024-04-30, 2024-05-01, 2024-05-02)"
    // with at most five days shown and ", …" after them when there are more.
    static std::string selectionSummary(const std::optional<ImportSelection>& selection);

    // Later dates first, equal dates in the source's order; the source's order
    // unchanged when any folder has no date.
    static std::vector<AssetGroup> sortedNewestFirst(std::vector<AssetGroup> groups);

    // Whether a folder counts towards the run's overall progress: a folder
    // without a date always does; otherwise not on an excluded day, not before
    // the cutoff, and taken by the selection (absent: everything). Settled
    // folders are not looked at here.
    static bool isWanted(const AssetGroup& group, const std::optional<ScanState>& scanState,
                         const std::optional<Date>& cutoff, const std::optional<ImportSelection>& selection,
                         const Calendar& calendar = Calendar::current());

    // Counts n more items as finished (and skipped, when asked) and, when the
    // run knows its total, emits overallProgress with finished capped at it.
    static void advanceProgress(ImportRunReport& report, std::int64_t by, bool skipped,
                                const std::function<void(ImportEvent)>& emit);

    ImportRunHelpers() = delete;
};

}  // namespace tavo
