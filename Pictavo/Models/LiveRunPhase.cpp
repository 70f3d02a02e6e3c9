/*
 * Builds run phases from import events and turns each phase into its status line. The phases with
 * values are made only through their builders, which fill text_, index_, total_ or percent_.
 * plain() maps each remaining case to a bare phase, so equality and hashing can compare every
 * field alike. fromEvent picks a phase for the events that move a run and returns nullopt for the
 * rest. Group and file names pass through cameraTextAsShown first, and texts for ongoing work end
 * in one ellipsis.
 */
#include "Pictavo/Models/LiveRunPhase.hpp"

#include "Pictavo/Models/CameraText.hpp"

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {

// Appended to every text that describes work still in progress.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

std::string withEllipsis(std::string text) { return text.append(kEllipsis); }

// Turns the listing stages into reading texts; a count of 1 gives "Counting 1 day…" and a count of
// 3 gives "Counting 3 days…".
std::optional<LiveRunPhase> listingPhase(const ListingProgress& progress) {
    if (progress.getIf<ListingProgress::Started>()) return LiveRunPhase::reading(withEllipsis("Reading the camera's folders"));
    if (const auto* found = progress.getIf<ListingProgress::GroupsFound>()) {
        return LiveRunPhase::reading(
            withEllipsis("Counting " + std::to_string(found->count) + " day" + (found->count == 1 ? "" : "s")));
    }
    // Any progress that is neither Started nor GroupsFound is read as GroupCounted; for example,
    // name "Mar 3", index 2, total 5 reads "Counting Mar 3 (2 of 5)…". This name is used as given,
    // without cameraTextAsShown.
    const auto& counted = *progress.getIf<ListingProgress::GroupCounted>();
    return LiveRunPhase::reading(withEllipsis("Counting " + counted.name + " (" + std::to_string(counted.index) + " of " +
                                              std::to_string(counted.total) + ")"));
}

}  // namespace

LiveRunPhase LiveRunPhase::scanning(std::string group, std::int64_t index, std::int64_t total) {
    LiveRunPhase phase(Case::scanning);
    phase.text_ = std::move(group);
    phase.index_ = index;
    phase.total_ = total;
    return phase;
}

LiveRunPhase LiveRunPhase::reading(std::string text) {
    LiveRunPhase phase(Case::reading);
    phase.text_ = std::move(text);
    return phase;
}

LiveRunPhase LiveRunPhase::downloading(std::string filename, std::optional<int> percent) {
    LiveRunPhase phase(Case::downloading);
    phase.text_ = std::move(filename);
    phase.percent_ = percent;
    return phase;
}

LiveRunPhase LiveRunPhase::added(std::string filename) {
    LiveRunPhase phase(Case::added);
    phase.text_ = std::move(filename);
    return phase;
}

// Routing the value cases through their builders with empty values keeps plain(scanning) equal to
// scanning({}, 0, 0), so comparisons against plain phases behave.
LiveRunPhase LiveRunPhase::plain(Case c) {
    // The cases with values are made through their own builders only.
    switch (c) {
        case Case::scanning: return scanning({}, 0, 0);
        case Case::reading: return reading({});
        case Case::downloading: return downloading({}, std::nullopt);
        case Case::added: return added({});
        default: return LiveRunPhase(c);
    }
}

// Only scanning composes its text here: group "DCIM" at 4 of 9 gives "Looking at DCIM (4 of 9)…".
// Reading, downloading and added return the stored text unchanged, so a download shows just its
// file name, and its percent is read through percent().
std::string LiveRunPhase::text() const {
    switch (case_) {
        case Case::scanning:
            return withEllipsis("Looking at " + text_ + " (" + std::to_string(index_) + " of " + std::to_string(total_) + ")");
        case Case::reading:
        case Case::downloading:
        case Case::added: return text_;
        case Case::connecting: return withEllipsis("Connecting");
        case Case::reconnecting: return withEllipsis("Reconnecting");
        case Case::waiting: return withEllipsis("Waiting for another job to finish");
        case Case::starting: return withEllipsis("Starting");
        case Case::preparing: return withEllipsis("Preparing");
        case Case::removing: return withEllipsis("Removing");
        case Case::finishing: return withEllipsis("Finishing");
        case Case::poweringOff: return withEllipsis("Turning off the camera");
        case Case::stopping: return withEllipsis("Stopping");
    }
    // Reached only for a value outside the enum's cases.
    return {};
}

std::optional<int> downloadPercent(const std::optional<TransferProgress>& progress) {
    // A missing progress, a missing total, or a total of zero or less gives nullopt, which avoids
    // dividing by zero.
    if (!progress || !progress->totalBytes || *progress->totalBytes <= 0) return std::nullopt;
    // The ratio is capped at 1: 512 of 2048 bytes gives 25, while 3000 of 2048 gives 100.
    const double ratio =
        std::min(static_cast<double>(progress->bytesTransferred) / static_cast<double>(*progress->totalBytes), 1.0);
    // A negative byte count (never sent, but not excluded by the type) reads as 0.
    return std::max(0, static_cast<int>(std::floor(ratio * 100.0)));
}

std::optional<LiveRunPhase> LiveRunPhase::fromEvent(const ImportEvent& event) {
    using E = ImportEvent;
    switch (event.caseOf()) {
        case E::Case::listingGroups: return listingPhase(event.getIf<E::ListingGroups>()->progress);
        case E::Case::scanningGroup: {
            const auto& e = *event.getIf<E::ScanningGroup>();
            return scanning(cameraTextAsShown(e.group.name), e.index, e.total);
        }
        case E::Case::checkingItem: {
            const auto& e = *event.getIf<E::CheckingItem>();
            // An unknown total prints as "?", as in "Checking X (3 of ?)…".
            return reading(withEllipsis("Checking " + cameraTextAsShown(e.group.name) + " (" + std::to_string(e.index) + " of " +
                                        (e.total ? std::to_string(*e.total) : std::string("?")) + ")"));
        }
        case E::Case::downloading: {
            const auto& e = *event.getIf<E::Downloading>();
            return downloading(cameraTextAsShown(e.asset.filename), downloadPercent(e.progress));
        }
        case E::Case::delivered: return added(cameraTextAsShown(event.getIf<E::Delivered>()->asset.filename));
        // The finished event shows finishing, not an end state; the run ends through
        // LiveRun::finish.
        case E::Case::finished: return plain(Case::finishing);
        case E::Case::preparingDestination: return plain(Case::preparing);
        case E::Case::poweringOffCamera: return plain(Case::poweringOff);
        // These events change counts or records only, so the run keeps whatever phase it shows.
        case E::Case::groupSkipped:
        case E::Case::groupFailed:
        case E::Case::overallProgress:
        case E::Case::groupPlanned:
        case E::Case::stoppedEarly:
        case E::Case::skipped:
        case E::Case::warning:
        case E::Case::failed:
        case E::Case::cameraPowerOff: return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace tavo
