#pragma once

#include "TavoCore/CameraPowerOff.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavo {

// The result of one pass of the Sync window, shown at stage `finished`. The
// import counts come from the run's live tally, the review counts from the
// revert report; each way of ending a pass fills only its own fields.
struct SyncFlowSummary {
    std::int64_t imported = 0;
    std::int64_t alreadyPresent = 0;
    std::int64_t failures = 0;
    std::int64_t warnings = 0;
    std::int64_t bytesTransferred = 0;
    std::int64_t kept = 0;
    std::int64_t removed = 0;
    std::int64_t alreadyGone = 0;
    std::int64_t leftAlone = 0;
    Microseconds elapsed{0};
    bool wasCancelled = false;
    bool nothingToDo = false;
    // Absent when no power-off step ran after the import.
    std::optional<CameraPowerOff> cameraPowerOff;

    friend bool operator==(const SyncFlowSummary&, const SyncFlowSummary&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::SyncFlowSummary> {
    std::size_t operator()(const tavo::SyncFlowSummary& s) const noexcept {
        return tavo::Hasher()
            .combineAll(s.imported, s.alreadyPresent, s.failures, s.warnings, s.bytesTransferred, s.kept, s.removed,
                        s.alreadyGone, s.leftAlone, s.elapsed.count(), s.wasCancelled, s.nothingToDo, s.cameraPowerOff)
            .finalize();
    }
};
