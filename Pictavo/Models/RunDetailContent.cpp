/*
 * Turns a past RunRecord or a running LiveRun into the plain rows, lines and flags that the
 * Activity window's detail panes draw. Counts become decimal strings and byte totals go through
 * byteCountText. Every notable file goes through itemLine, so live and recorded lines show camera
 * text the same way. Nothing is kept between calls: each function builds its result from its
 * arguments alone.
 */
#include "Pictavo/Models/RunDetailContent.hpp"

#include "Pictavo/Models/CameraText.hpp"

#include "TavoRuntime/UnicodeText.hpp"

#include <string_view>

namespace tavo {

namespace {

// Decimal text of a count, with no grouping separators.
std::string number(std::int64_t value) { return std::to_string(value); }

// Every notable file's line, live or recorded, is drawn from here: its name and
// its message (a destination's or the camera's words, which often name the
// file) both as camera text is shown.
ItemLine itemLine(std::string id, RunItem::Kind kind, std::string_view filename, std::string_view message) {
    return {std::move(id), kind, cameraTextAsShown(filename), cameraTextAsShown(message)};
}

}  // namespace

std::vector<CountRow> countsGridRows(const std::vector<CountRow>& rows, bool stoppedEarly,
                                     const std::optional<CameraPowerOff>& cameraPowerOff) {
    // The given rows come first, then the stopped-early row, then the camera row; seven import
    // rows with both extras, for example, give nine.
    std::vector<CountRow> all = rows;
    if (stoppedEarly) all.push_back({"Stopped early", "everything older was already known"});
    if (cameraPowerOff) {
        // Any case other than turnedOff is shown as still on, with the power-off attempt's message
        // after the colon.
        all.push_back({"Camera", cameraPowerOff->caseOf() == CameraPowerOff::Case::turnedOff
                                     ? std::string("turned off")
                                     : "still on: " + cameraPowerOff->message()});
    }
    return all;
}

std::vector<CountRow> pastRunCountRows(const RunRecord& run, std::size_t itemCount) {
    // A review run has no import counts; its "Left alone" row counts the items passed in rather
    // than a field of the record.
    if (run.kind == RunRecord::Kind::revert) {
        return {{"Kept", number(run.kept)},
                {"Removed", number(run.removed)},
                {"Already removed by you", number(run.alreadyRecorded)},
                {"Left alone", std::to_string(itemCount)}};
    }
    return {{"Imported", number(run.imported)},
            {"Transferred", byteCountText(run.bytesTransferred)},
            {"Already in " + run.destinationName, number(run.alreadyPresent)},
            {"Previously recorded", number(run.alreadyRecorded)},
            {"Excluded by your selection", number(run.excluded)},
            {"Warnings", number(run.warnings)},
            {"Failures", number(run.failures)}};
}

std::vector<ItemLine> pastRunItemLines(const std::vector<RunItem>& items) {
    std::vector<ItemLine> lines;
    lines.reserve(items.size());
    for (const auto& item : items) {
        // One line per item, in the items' order, keyed by the item's own id.
        lines.push_back(itemLine(item.id(), item.kind, item.filename, item.message));
    }
    return lines;
}

std::string liveKindTitle(RunRecord::Kind kind) {
    switch (kind) {
        case RunRecord::Kind::import: return "Import in progress";
        case RunRecord::Kind::sync: return "Sync in progress";
        case RunRecord::Kind::revert: return "Review in progress";
    }
    // Reached only for a value outside the enumeration.
    return {};
}

std::string liveRunSymbol(RunRecord::Kind kind) {
    // The review symbol matches the one outcomeSymbol gives a finished review; imports and syncs
    // share the other.
    return kind == RunRecord::Kind::revert ? "arrow.uturn.backward.circle.fill" : "arrow.triangle.2.circlepath.circle.fill";
}

std::vector<CountRow> liveCountRows(const LiveRun& run) {
    const auto& p = run.progress();
    // Unlike a past run's rows, these include Skipped, and they read warnings and failures from
    // the progress's counting methods.
    return {{"Imported", number(p.imported)},
            {"Transferred", byteCountText(p.bytesSoFar())},
            {"Skipped", number(p.itemsSkipped)},
            {"Already in " + run.destinationName(), number(p.alreadyPresent)},
            {"Previously recorded", number(p.alreadyRecorded)},
            {"Excluded by your selection", number(p.excluded)},
            {"Warnings", number(p.warnings())},
            {"Failures", number(p.failures())}};
}

std::vector<ItemLine> liveItemLines(const LiveRun& run) {
    std::vector<ItemLine> lines;
    const auto& items = run.progress().items;
    lines.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Live items are keyed by run id, "#" and position; the third item of run "r1", for
        // example, gets "r1#2".
        lines.push_back(itemLine(run.id() + "#" + std::to_string(i), items[i].kind, items[i].filename, items[i].message));
    }
    return lines;
}

LivePhaseLineContent livePhaseLine(const LiveRun& run) {
    LivePhaseLineContent content;
    content.text = run.phase().text();
    content.fraction = run.progress().overallFraction();
    // The overall fraction wins. Only when it is absent and a download reports a percent does that
    // percent stand in, so 42 gives 0.42. Otherwise the fraction stays absent and the view shows
    // an indeterminate indicator.
    if (!content.fraction && run.phase().caseOf() == LiveRun::Phase::Case::downloading && run.phase().percent()) {
        content.fraction = *run.phase().percent() / 100.0;
    }
    content.detail = run.progress().overallCountText();
    return content;
}

std::string cancelButtonTitle(RunRecord::Kind kind) { return kind == RunRecord::Kind::sync ? "Cancel Sync" : "Cancel Import"; }

PastRunActions pastRunActions(const RunRecord& run, const std::optional<ConfiguredCamera>& camera) {
    PastRunActions actions;
    actions.showsCameraSettings = camera.has_value();
    // Review is offered only when the camera is still set up, the run is not itself a review and
    // it imported at least one file.
    actions.showsReview = camera && run.kind != RunRecord::Kind::revert && run.imported > 0;
    // The help text is filled in even when review is hidden.
    actions.reviewHelp = "Choose which days of this import to keep; the rest are removed from " + run.destinationName + ".";
    return actions;
}

std::string routeText(const std::string& cameraName, const std::string& destinationName) {
    return cameraName + " \xE2\x86\x92 " + destinationName;
}

std::string pastRunTimeLine(const RunRecord& run, Date now) {
    // The capitalized relative date of the finish. The duration is finish minus start in seconds,
    // so a negative span reads "under a second" through wholeSeconds.
    return relativeDateText(run.finishedAt, true, now) + " \xC2\xB7 took " +
           durationText(std::chrono::duration<double>(run.finishedAt - run.startedAt));
}

}  // namespace tavo
