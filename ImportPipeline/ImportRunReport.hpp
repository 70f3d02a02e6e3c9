#pragma once

#include "ImportPipeline/GroupFailure.hpp"
#include "ImportPipeline/ImportFailure.hpp"
#include "ImportPipeline/ImportWarning.hpp"

#include "TavoCore/AssetGroup.hpp"
#include "TavoCore/CameraAsset.hpp"

#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// The counters and lists of one import run, filled in by the coordinator as
// the run goes and handed over with `finished`. It has no equality. The run
// identifier is fixed when the report is made; every other field is writable.
class ImportRunReport {
public:
    // Every counter 0, itemsToCheck absent, lists empty, flags false, and
    // finishedAt the moment the report is made (read from `clock`).
    ImportRunReport(std::string runID, Date startedAt, const Clock& clock = *Clock::system());

    const std::string& runID() const { return runID_; }

    Date startedAt;
    Date finishedAt;
    std::int64_t groupsScanned = 0;
    std::int64_t groupsSkipped = 0;
    // The estimated counts of the folders that pass the day tests; absent while
    // unknown, when a folder gave no count, and in a plan-only run.
    std::optional<std::int64_t> itemsToCheck;
    std::int64_t itemsFinished = 0;
    // The part of itemsFinished passed over without a download.
    std::int64_t itemsSkipped = 0;
    std::int64_t assetsSeen = 0;
    // The listed day folders, newest first.
    std::vector<AssetGroup> groups;
    std::vector<CameraAsset> imported;
    std::int64_t alreadyRecorded = 0;
    std::int64_t alreadyPresent = 0;
    std::int64_t excluded = 0;
    std::int64_t videosSkipped = 0;
    std::vector<ImportWarning> warnings;
    std::vector<ImportFailure> failures;
    std::vector<GroupFailure> groupFailures;
    std::int64_t bytesTransferred = 0;
    bool stoppedEarly = false;
    bool fullScanCompleted = false;
    bool dryRun = false;
    bool planOnly = false;

    // finishedAt - startedAt in fractional seconds; negative when it ended before it began.
    double duration() const;

private:
    std::string runID_;
};

}  // namespace tavo
