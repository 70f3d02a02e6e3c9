/*
 * Builds a run's report stamped with its start time and the clock's current time as its end, and
 * gives the gap in seconds.
 */
#include "ImportPipeline/ImportRunReport.hpp"

#include <chrono>

namespace tavo {

ImportRunReport::ImportRunReport(std::string runID, Date startedAt, const Clock& clock)
    : startedAt(startedAt), finishedAt(clock.now()), runID_(std::move(runID)) {}

double ImportRunReport::duration() const { return std::chrono::duration<double>(finishedAt - startedAt).count(); }

}  // namespace tavo
