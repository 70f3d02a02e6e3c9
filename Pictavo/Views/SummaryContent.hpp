#pragma once

// What the summary pane says about a finished pass: its symbol and colour, the
// headline, the explanation and the counts row. Pure, so every sentence is
// tested without a window.

#include "Pictavo/Models/SyncFlowPurpose.hpp"
#include "Pictavo/Models/SyncFlowSummary.hpp"
#include "Pictavo/Views/SyncWindowFormat.hpp"

#include <string>
#include <vector>

namespace tavo {

struct SummaryContent {
    enum class Tone { success, warning };

    std::string symbol;  // "checkmark.circle.fill", "exclamationmark.triangle.fill" or "stop.circle.fill"
    Tone tone = Tone::success;
    std::string headline;
    std::string explanation;
    std::vector<CountCell> counts;  // empty: no counts row

    static SummaryContent make(const SyncFlowPurpose& purpose, const SyncFlowSummary& summary,
                               const std::string& destinationName, const std::string& cameraName);

    friend bool operator==(const SummaryContent&, const SummaryContent&) = default;
};

}  // namespace tavo
