/*
 * Turns one import event into the Sync window's phase line, which is a text plus an optional
 * progress fraction. `forEvent` visits the event's variant and picks one branch per event type.
 * Listing events go to `listingPhase` and download progress goes to `downloadFraction`. Names that
 * come from the camera pass through `cameraTextAsShown`. Event types with no branch give no phase,
 * so the caller leaves the line as it was. `planning` only changes the wording of the scanning
 * step.
 */
#include "Pictavo/Models/SyncFlowPhase.hpp"

#include "Pictavo/Models/CameraText.hpp"

#include <fmt/format.h>

#include <cmath>
#include <type_traits>
#include <variant>

namespace tavo {

namespace {

using Phase = std::optional<SyncFlowPhase>;

// Checks the listing cases in order and takes anything that is neither Started nor GroupsFound to
// be GroupCounted, so `progress.value()` must hold one of these three alternatives.
Phase listingPhase(const ListingProgress& progress, const std::string& cameraName) {
    // Nothing is counted yet, so the fraction is left empty and the bar is indeterminate.
    if (progress.getIf<ListingProgress::Started>()) return SyncFlowPhase{"Asking " + cameraName + " for its folders…", {}};
    // A fraction of 0.0 turns the bar determinate at empty; a count of 1 reads "1 day" and a count
    // of 3 reads "3 days".
    if (const auto* found = progress.getIf<ListingProgress::GroupsFound>()) {
        return SyncFlowPhase{
            fmt::format("{} day{} on the camera; counting each one…", found->count, found->count == 1 ? "" : "s"), 0.0};
    }
    const auto& counted = std::get<ListingProgress::GroupCounted>(progress.value());
    std::optional<double> fraction;
    // A total of 0 leaves the bar indeterminate instead of dividing by zero; index 3 of total 12
    // gives 0.25.
    if (counted.total > 0) fraction = static_cast<double>(counted.index) / static_cast<double>(counted.total);
    return SyncFlowPhase{fmt::format("Counting {} ({} of {})…", counted.name, counted.index, counted.total), fraction};
}

// A file's own share, rounded down to whole percents so that a stream of
// small transfer steps does not redraw the bar for every chunk.
std::optional<double> downloadFraction(const std::optional<TransferProgress>& transfer) {
    // With no transfer report, or a report that cannot give a share, the bar stays indeterminate.
    if (!transfer) return std::nullopt;
    const auto share = transfer->fractionCompleted();
    if (!share) return std::nullopt;
    // Worked example: a share of 0.4567 becomes 45.67, is floored to 45 and returns 0.45.
    return std::floor(*share * 100.0) / 100.0;
}

}  // namespace

std::optional<SyncFlowPhase> SyncFlowPhase::forEvent(const ImportEvent& event, bool planning, const std::string& cameraName,
                                                     const std::string& destinationName) {
    return std::visit(
        [&](const auto& payload) -> Phase {
            using T = std::decay_t<decltype(payload)>;
            // Each `if constexpr` branch is compiled only for its own payload type, and the final
            // else covers every alternative not listed.
            if constexpr (std::is_same_v<T, ImportEvent::ListingGroups>) {
                return listingPhase(payload.progress, cameraName);
            } else if constexpr (std::is_same_v<T, ImportEvent::ScanningGroup>) {
                return SyncFlowPhase{fmt::format("{} {} ({} of {})…", planning ? "Checking" : "Looking at", cameraTextAsShown(payload.group.name),
                                                 payload.index, payload.total),
                                     {}};
            } else if constexpr (std::is_same_v<T, ImportEvent::GroupSkipped>) {
                return SyncFlowPhase{cameraTextAsShown(payload.group.name) + ": " + std::string(phrase(payload.reason)), {}};
            } else if constexpr (std::is_same_v<T, ImportEvent::CheckingItem>) {
                std::optional<double> fraction;
                // The total is optional; an unknown or zero total gives no fraction, and an
                // unknown one prints "?", as in "Checking X: 5 of ?…".
                if (payload.total && *payload.total > 0) {
                    fraction = static_cast<double>(payload.index) / static_cast<double>(*payload.total);
                }
                const std::string total = payload.total ? std::to_string(*payload.total) : "?";
                return SyncFlowPhase{fmt::format("Checking {}: {} of {}…", cameraTextAsShown(payload.group.name), payload.index, total), fraction};
            } else if constexpr (std::is_same_v<T, ImportEvent::GroupFailed>) {
                return SyncFlowPhase{"Part of " + cameraTextAsShown(payload.group.name) + " could not be read; carrying on", {}};
            } else if constexpr (std::is_same_v<T, ImportEvent::PreparingDestination>) {
                return SyncFlowPhase{"Preparing " + destinationName + "…", {}};
            } else if constexpr (std::is_same_v<T, ImportEvent::Downloading>) {
                // While downloading, the line shows only the file's name, and the fraction is that
                // file's own share.
                return SyncFlowPhase{cameraTextAsShown(payload.asset.filename), downloadFraction(payload.progress)};
            } else if constexpr (std::is_same_v<T, ImportEvent::Delivered>) {
                // Delivered keeps the filename but drops the fraction, so that file's bar goes
                // indeterminate.
                return SyncFlowPhase{cameraTextAsShown(payload.asset.filename), {}};
            } else if constexpr (std::is_same_v<T, ImportEvent::PoweringOffCamera>) {
                return SyncFlowPhase{"Turning " + cameraName + " off…", {}};
            } else if constexpr (std::is_same_v<T, ImportEvent::Finished>) {
                return SyncFlowPhase{"Finishing…", {}};
            } else {
                return std::nullopt;
            }
        },
        event.value());
}

}  // namespace tavo
