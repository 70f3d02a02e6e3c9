/*
 * Pure functions turn the sync flow's state into what the Sync window shows. They produce the
 * window title and the header's symbol, title, subtitle, tint and step strip. They also compute
 * the selection totals and their wording, and the footer's buttons for each stage. None of them
 * holds state. The view calls them on each render and compares the results with what is on screen
 * to decide what to rebuild.
 */
#include "Pictavo/Views/SyncWindowContent.hpp"

#include "Pictavo/Views/SyncWindowFormat.hpp"

#include <fmt/format.h>

namespace tavo::syncwindow {

using Case = SyncFlowStage::Case;

// A missing camera falls back to the generic name Camera.
std::string cameraName(const std::optional<ConfiguredCamera>& camera) {
    return camera ? camera->configuration.displayName : "Camera";
}

std::string windowTitle(bool followsRun, const SyncFlowPurpose& purpose) {
    return !followsRun && purpose.isReview() ? "Review" : "Sync";
}

namespace {

// Maps a stage to its step in the three-step strip. Steps run 0 for setup and connecting, 1 for
// choosing or reviewing, and 2 for importing or removing. A finished pass gets 3, one past the
// last step. A failed stage has no step of its own.
std::optional<std::size_t> indexOfCase(Case c) {
    switch (c) {
        case Case::idle:
        case Case::destinationRequired:
        case Case::trustRequired:
        case Case::connecting:
        case Case::planning:
        case Case::loadingReview: return 0;
        case Case::choosing:
        case Case::reviewing: return 1;
        case Case::importing:
        case Case::removing: return 2;
        case Case::finished: return 3;
        case Case::failed: return std::nullopt;
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

}  // namespace

// A failed stage takes the step of the stage it failed from, so a failure while importing marks
// step 2. A stageBeforeFailure that is itself failed maps to nullopt and so to step 0.
std::size_t stepIndex(const SyncFlowStage& stage, const SyncFlowStage& stageBeforeFailure) {
    if (!stage.is(Case::failed)) return indexOfCase(stage.caseOf()).value_or(0);
    // A failure before any step began (or a failure recorded as the stage
    // before a failure) marks the first step.
    if (stageBeforeFailure.is(Case::trustRequired)) return 0;
    return indexOfCase(stageBeforeFailure.caseOf()).value_or(0);
}

Header header(const HeaderInput& in) {
    Header h;
    const bool review = in.purpose.isReview();
    h.symbol = review ? "arrow.uturn.backward" : "arrow.triangle.2.circlepath";
    h.title = review ? "Review an Import" : (in.isFirstSync ? "Set Up Syncing" : "Sync");
    if (in.stage.is(Case::idle)) {
        h.subtitle = "Setup and current progress";
    } else if (in.stage.is(Case::destinationRequired)) {
        h.subtitle = in.cameraName;
    } else {
        // For example, a camera named Camera and a destination named Photos give a subtitle of
        // Camera, then an arrow, then Photos.
        h.subtitle = in.cameraName + "  \u2192  " + in.destinationName;
    }
    if (in.stage.is(Case::failed)) {
        h.tint = Tint::red;
    } else if (in.stage.is(Case::finished)) {
        // A finished pass that was cancelled is tinted orange rather than green.
        h.tint = in.summary.wasCancelled ? Tint::orange : Tint::green;
    } else {
        h.tint = review ? Tint::orange : Tint::blue;
    }
    // Idle has no pass, so it shows no step strip.
    if (!in.stage.is(Case::idle)) {
        StripSpec strip;
        strip.steps = review ? std::vector<std::string>{"Load", "Choose", "Remove"}
                             : std::vector<std::string>{"Connect", "Choose", "Import"};
        strip.current = stepIndex(in.stage, in.stageBeforeFailure);
        strip.failed = in.stage.is(Case::failed);
        h.strip = strip;
    }
    return h;
}

// The total counts everything the days hold, whatever is selected. Taken items and their bytes
// come from the selection's import selection, measured against the same calendar.
SelectionTotals totals(const std::vector<DaySummary>& days, const DaySelection& selection, const Calendar& calendar) {
    SelectionTotals t;
    t.total = ImportSelection::everything().totals(days, calendar).first;
    const auto [taken, bytes] = selection.importSelection(calendar).totals(days, calendar);
    t.taken = taken;
    t.takenBytes = bytes;
    return t;
}

std::string selectionLine(const SyncFlowPurpose& purpose, const SelectionTotals& t) {
    // In a review the selection is what stays, so with a total of 10 and 7 taken the line reads
    // Keeping 7, removing 3.
    if (purpose.isReview()) return fmt::format("Keeping {}, removing {}", t.taken, t.total - t.taken);
    // The byte count is added only when the selection has a positive size.
    if (t.takenBytes > 0) return fmt::format("{} of {} selected \u00B7 {}", t.taken, t.total, byteCountText(t.takenBytes));
    return fmt::format("{} of {} items selected", t.taken, t.total);
}

std::string confirmTitle(const SyncFlowPurpose& purpose, const SelectionTotals& t) {
    if (purpose.isReview()) {
        const std::int64_t removing = t.total - t.taken;
        // When nothing would be removed, the title reads Keep Everything, and confirmEnabled
        // disables the button.
        if (removing == 0) return "Keep Everything";
        return fmt::format("Remove {} {}", removing, pluralWord(removing, "Item", "Items"));
    }
    if (t.taken == 0) return "Import Nothing";
    return fmt::format("Import {} {}", t.taken, pluralWord(t.taken, "Item", "Items"));
}

// An import may always be confirmed, even of nothing; a review is disabled only when taken equals
// total.
bool confirmEnabled(const SyncFlowPurpose& purpose, const SelectionTotals& t) {
    return !purpose.isReview() || t.total - t.taken != 0;
}

namespace {

FooterButton button(std::string name, std::string title, Action action, Role role, Shortcut shortcut,
                    bool prominent = false, bool enabled = true) {
    return FooterButton{std::move(name), std::move(title), action, role, shortcut, prominent, enabled};
}

// Stopping is offered only while connecting, planning or importing, and not once a cancel is
// already under way.
bool stopAllowed(const FooterInput& in) {
    const bool stoppable = in.stage.is(Case::connecting) || in.stage.is(Case::planning) || in.stage.is(Case::importing);
    return stoppable && !in.isCancelling;
}

}  // namespace

Footer footer(const FooterInput& in) {
    Footer f;
    switch (in.stage.caseOf()) {
        case Case::idle:
            f.buttons.push_back(button("closeButton", "Close", Action::closeWindow, Role::plain, Shortcut::none));
            break;
        case Case::destinationRequired:
            f.buttons.push_back(button("cancelButton", "Cancel", Action::closeWindow, Role::cancel, Shortcut::escape));
            f.buttons.push_back(button("continueButton", "Continue", Action::destinationSettled, Role::plain,
                                       Shortcut::enter, true, in.destinationReady));
            break;
        case Case::trustRequired:
            f.buttons.push_back(button("cancelButton", "Cancel", Action::closeWindow, Role::cancel, Shortcut::escape));
            f.buttons.push_back(button("trustButton", "Trust and Connect", Action::trustAndRetry, Role::plain,
                                       Shortcut::enter, true));
            break;
        case Case::connecting:
        case Case::planning:
            // The button's enablement comes from stopAllowed, so it greys out once a cancel is in
            // progress.
            f.buttons.push_back(button("cancelButton", "Cancel", Action::cancelStep, Role::cancel, Shortcut::escape, false,
                                       stopAllowed(in)));
            break;
        case Case::choosing:
        case Case::reviewing:
            f.selectionLine = selectionLine(in.purpose, in.totals);
            f.buttons.push_back(button("cancelButton", "Cancel", Action::closeWindow, Role::cancel, Shortcut::escape));
            f.buttons.push_back(button("confirmButton", confirmTitle(in.purpose, in.totals), Action::confirm,
                                       in.purpose.isReview() ? Role::destructive : Role::plain, Shortcut::enter, true,
                                       confirmEnabled(in.purpose, in.totals)));
            break;
        case Case::importing:
            // During an import Escape only closes the window and the import keeps running;
            // stopping needs the separate confirmed action.
            f.buttons.push_back(button("closeWindowButton", "Close Window", Action::closeWindow, Role::plain, Shortcut::escape));
            f.buttons.push_back(button("stopImportButton", "Stop Import\u2026", Action::askToStopImport, Role::destructive,
                                       Shortcut::none, false, stopAllowed(in)));
            break;
        case Case::loadingReview:
        case Case::removing:
            // Loading a review and removing cannot be stopped, so Cancel shows disabled with no
            // action.
            f.buttons.push_back(button("cancelButton", "Cancel", Action::none, Role::cancel, Shortcut::none, false, false));
            break;
        case Case::finished:
            f.buttons.push_back(button("showActivityButton", "Show Activity", Action::showActivity, Role::plain, Shortcut::none));
            f.buttons.push_back(button("doneButton", "Done", Action::closeWindow, Role::plain, Shortcut::enter, true));
            break;
        case Case::failed:
            f.buttons.push_back(button("closeButton", "Close", Action::closeWindow, Role::plain, Shortcut::escape));
            f.buttons.push_back(button("tryAgainButton", "Try Again", Action::retry, Role::plain, Shortcut::enter, true));
            break;
    }
    return f;
}

// Builds the informative text of the stop-import dialog around the destination's name.
std::string stopImportMessage(const std::string& destinationName) {
    return "What has already been added to " + destinationName +
           " stays there, and the rest waits for the next sync. To leave the import running, close the window instead.";
}

}  // namespace tavo::syncwindow
