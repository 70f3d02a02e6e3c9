#pragma once

#include "ImportPipeline/ImportEvent.hpp"

#include <optional>
#include <string>

namespace tavo {

// The phase line that one import event of a plan or an import puts in the Sync
// window: its text and the event's own progress fraction (absent: an
// indeterminate bar). The run's overall fraction, when known, takes the
// fraction's place; the model decides that.
struct SyncFlowPhase {
    std::string text;
    std::optional<double> fraction;

    // Absent for the events that leave the phase line alone. `cameraName` and
    // `destinationName` name what the texts mention.
    static std::optional<SyncFlowPhase> forEvent(const ImportEvent& event, bool planning, const std::string& cameraName,
                                                 const std::string& destinationName);

    friend bool operator==(const SyncFlowPhase&, const SyncFlowPhase&) = default;
};

}  // namespace tavo
