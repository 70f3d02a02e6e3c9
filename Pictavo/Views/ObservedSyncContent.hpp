#pragma once

// What the observed sync pane shows of a sync the engine runs: the working
// pane's values while it goes on, and the summary once it has ended. Pure
// functions of the followed run's fields.

#include "Pictavo/Models/LiveRunPhase.hpp"
#include "Pictavo/Models/SyncFlowSummary.hpp"
#include "Pictavo/Views/SyncWindowContent.hpp"
#include "Pictavo/Views/WorkingPane.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoService/RunProgress.hpp"

#include <optional>
#include <string>

namespace tavo::observed {

inline constexpr const char* runningHint = "You can close this window. The sync carries on, and Activity keeps the result.";

// The tally's fraction; else a download's percentage; else none (a spinner).
std::optional<double> fraction(const LiveRunPhase& phase, const RunProgress& progress);

WorkingPane::Values working(const LiveRunPhase& phase, const RunProgress& progress);

// The summary of an ended sync, taken from its live tally. The elapsed time
// runs from the run's start to its end (or to `now` while no end is known).
SyncFlowSummary summary(const RunProgress& progress, const std::optional<RunRecord::Outcome>& outcome, Date startedAt,
                        const std::optional<Date>& finishedAt, Date now);

// Blue while running; green, orange or red by the outcome alone.
syncwindow::Tint tint(const std::optional<RunRecord::Outcome>& outcome);

// camera + "  →  " + destination.
std::string subtitle(const std::string& cameraName, const std::string& destinationName);

inline constexpr const char* stopTitle = "Stop this sync?";
std::string stopMessage(const std::string& destinationName);
inline constexpr const char* stopButton = "Stop Sync";
inline constexpr const char* keepSyncingButton = "Keep Syncing";

}  // namespace tavo::observed
