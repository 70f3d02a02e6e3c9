#pragma once

// What the Activity window's detail panes and rows show, as plain values built
// from a run: the count rows, the notable-file lines, the phase line of a live
// run and the actions of a past run. The views only lay these out.

#include "Pictavo/Models/LiveRun.hpp"
#include "Pictavo/Models/RunFormatting.hpp"
#include "TavoCore/RunItem.hpp"
#include "TavoCore/RunRecord.hpp"
#include "TavoService/ConfiguredCamera.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tavo {

// One label/value row of a counts grid.
struct CountRow {
    std::string label;
    std::string value;
    friend bool operator==(const CountRow&, const CountRow&) = default;
};

// One line of the "Files worth a look" box, its texts as the window draws them.
struct ItemLine {
    std::string id;
    RunItem::Kind kind = RunItem::Kind::warning;
    std::string filename;
    std::string message;
    friend bool operator==(const ItemLine&, const ItemLine&) = default;
};

// The rows a counts grid adds after the given ones.
std::vector<CountRow> countsGridRows(const std::vector<CountRow>& rows, bool stoppedEarly,
                                     const std::optional<CameraPowerOff>& cameraPowerOff);

// The count rows of a past run: four for a review, seven for an import or sync.
std::vector<CountRow> pastRunCountRows(const RunRecord& run, std::size_t itemCount);
std::vector<ItemLine> pastRunItemLines(const std::vector<RunItem>& items);

// "Import in progress", "Sync in progress", "Review in progress".
std::string liveKindTitle(RunRecord::Kind kind);
// The header symbol of a live run's detail.
std::string liveRunSymbol(RunRecord::Kind kind);
// The eight count rows of a running job.
std::vector<CountRow> liveCountRows(const LiveRun& run);
std::vector<ItemLine> liveItemLines(const LiveRun& run);

// The progress line of a live run's detail.
struct LivePhaseLineContent {
    std::string text;
    // Absent: an indeterminate indicator.
    std::optional<double> fraction;
    std::optional<std::string> detail;
    friend bool operator==(const LivePhaseLineContent&, const LivePhaseLineContent&) = default;
};
LivePhaseLineContent livePhaseLine(const LiveRun& run);

// "Cancel Sync" for a sync, "Cancel Import" otherwise.
std::string cancelButtonTitle(RunRecord::Kind kind);
inline constexpr const char* kCancelHelp =
    "Stops after the current file. What was already added stays; the run is recorded as cancelled.";

// What the actions row of a past run offers.
struct PastRunActions {
    bool showsReview = false;
    std::string reviewHelp;
    // False: the note "This camera is no longer set up." stands in its place.
    bool showsCameraSettings = false;
};
PastRunActions pastRunActions(const RunRecord& run, const std::optional<ConfiguredCamera>& camera);
inline constexpr const char* kCameraGoneNote = "This camera is no longer set up.";

// The header's second line: camera name + " → " + destination name.
std::string routeText(const std::string& cameraName, const std::string& destinationName);
// The past detail's time line: relative date + " · took " + duration.
std::string pastRunTimeLine(const RunRecord& run, Date now = systemNow());

}  // namespace tavo
