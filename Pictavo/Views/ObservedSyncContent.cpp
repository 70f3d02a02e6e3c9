/*
 * Turns a followed run's phase, tally and outcome into what the observed sync pane draws:
 * working-pane values, an end summary, a header tint and subtitle, and the stop confirmation text.
 * Each function reads only its arguments and returns a new value.
 */
#include "Pictavo/Views/ObservedSyncContent.hpp"

#include "Pictavo/Views/SyncWindowFormat.hpp"

namespace tavo::observed {

std::optional<double> fraction(const LiveRunPhase& phase, const RunProgress& progress) {
    if (auto overall = progress.overallFraction()) return overall;
    // The percentage is used only in the downloading phase and only when the tally gives no
    // fraction: 40 becomes 0.4.
    if (phase.caseOf() == LiveRunPhase::Case::downloading && phase.percent()) return *phase.percent() / 100.0;
    return std::nullopt;
}

WorkingPane::Values working(const LiveRunPhase& phase, const RunProgress& progress) {
    WorkingPane::Values values;
    values.text = phase.text();
    values.fraction = fraction(phase, progress);
    values.detail = progress.overallCountText();
    values.counts = liveCountCells(progress);
    values.hint = runningHint;
    return values;
}

SyncFlowSummary summary(const RunProgress& progress, const std::optional<RunRecord::Outcome>& outcome, Date startedAt,
                        const std::optional<Date>& finishedAt, Date now) {
    SyncFlowSummary s;
    s.imported = progress.imported;
    s.alreadyPresent = progress.alreadyPresent;
    s.failures = progress.failures();
    s.warnings = progress.warnings();
    s.bytesTransferred = progress.bytesTransferred;
    // With no known end, the elapsed time runs to `now`: a run that started 90 s before now and
    // has no end shows 90 s.
    s.elapsed = finishedAt.value_or(now) - startedAt;
    // While there is no outcome, the summary is never marked cancelled.
    s.wasCancelled = outcome && outcome->caseOf() == RunRecord::Outcome::Case::cancelled;
    return s;
}

syncwindow::Tint tint(const std::optional<RunRecord::Outcome>& outcome) {
    if (!outcome) return syncwindow::Tint::blue;
    switch (outcome->caseOf()) {
        case RunRecord::Outcome::Case::finished: return syncwindow::Tint::green;
        case RunRecord::Outcome::Case::cancelled: return syncwindow::Tint::orange;
        case RunRecord::Outcome::Case::failed: return syncwindow::Tint::red;
    }
    // Reached only by outcome cases not listed in the switch.
    return syncwindow::Tint::blue;
}

std::string subtitle(const std::string& cameraName, const std::string& destinationName) {
    return cameraName + "  \u2192  " + destinationName;
}

std::string stopMessage(const std::string& destinationName) {
    return "What has already been added to " + destinationName +
           " stays there. To leave the sync running, close the window instead.";
}

}  // namespace tavo::observed
