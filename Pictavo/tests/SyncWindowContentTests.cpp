/*
 * Checks the pure text and layout decisions behind the sync window, with no widgets involved. Each
 * test feeds a flow stage, a purpose (sync or review) and selection state into a free function of
 * the syncwindow namespace. It then compares the returned titles, step indexes, header and footer
 * specs or messages. Inputs are built field by field, so each case shows which single input
 * changes the result.
 */
#include "Pictavo/Views/SyncWindowContent.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using namespace syncwindow;
using Stage = SyncFlowStage;

// cameraName falls back to "Camera" when no name is known, and the title reads "Review" only for
// an unfollowed review run.
TEST(SyncWindowContent, CameraNameAndWindowTitle) {
    EXPECT_EQ(cameraName(std::nullopt), "Camera");
    EXPECT_EQ(windowTitle(false, SyncFlowPurpose::review("r")), "Review");
    EXPECT_EQ(windowTitle(true, SyncFlowPurpose::review("r")), "Sync");  // a followed run is always a sync
    EXPECT_EQ(windowTitle(false, SyncFlowPurpose::sync()), "Sync");
}

// stepIndex takes the current stage and the stage before it. Every stage up to loading a review
// shares step 0, choosing and reviewing step 1, and importing and removing step 2. Finished is 3,
// one past the three-step strip.
TEST(SyncWindowContent, StepIndexByStage) {
    const struct {
        Stage stage;
        std::size_t index;
    } cases[] = {
        {Stage::idle(), 0},          {Stage::destinationRequired(), 0}, {Stage::trustRequired("fp"), 0},
        {Stage::connecting(), 0},    {Stage::planning(), 0},            {Stage::loadingReview(), 0},
        {Stage::choosing(), 1},      {Stage::reviewing(), 1},           {Stage::importing(), 2},
        {Stage::removing(), 2},      {Stage::finished(), 3},
    };
    for (const auto& c : cases) {
        // For a stage that has not failed, the second argument plays no part, so idle is passed.
        EXPECT_EQ(stepIndex(c.stage, Stage::idle()), c.index) << c.stage.caseName();
        // A failure marks the step it happened in.
        EXPECT_EQ(stepIndex(Stage::failed("x"), c.stage), c.stage.is(Stage::Case::trustRequired) ? 0 : c.index)
            << c.stage.caseName();
    }
    // A failure that follows another failure lands on step 0.
    EXPECT_EQ(stepIndex(Stage::failed("second"), Stage::failed("first")), 0u);
}

// Fixed camera and destination names keep every subtitle predictable; the purpose defaults to a
// plain sync.
HeaderInput input(Stage stage, SyncFlowPurpose purpose = SyncFlowPurpose::sync()) {
    HeaderInput in;
    in.stage = std::move(stage);
    in.purpose = std::move(purpose);
    in.cameraName = "Kitchen";
    in.destinationName = "Archive";
    return in;
}

TEST(SyncWindowContent, HeaderTitleSubtitleAndSymbol) {
    auto in = input(Stage::choosing());
    EXPECT_EQ(header(in).title, "Sync");
    EXPECT_EQ(header(in).symbol, "arrow.triangle.2.circlepath");
    EXPECT_EQ(header(in).subtitle, "Kitchen  \u2192  Archive");
    in.isFirstSync = true;
    EXPECT_EQ(header(in).title, "Set Up Syncing");

    // A review keeps its own title, symbol and Load/Choose/Remove steps even on a first sync.
    auto reviewing = input(Stage::reviewing(), SyncFlowPurpose::review("r"));
    reviewing.isFirstSync = true;
    EXPECT_EQ(header(reviewing).title, "Review an Import");
    EXPECT_EQ(header(reviewing).symbol, "arrow.uturn.backward");
    EXPECT_EQ(header(reviewing).strip->steps, (std::vector<std::string>{"Load", "Choose", "Remove"}));

    // Without a destination yet the subtitle is just the camera name, and the idle stage shows a
    // generic line and no step strip.
    EXPECT_EQ(header(input(Stage::destinationRequired())).subtitle, "Kitchen");
    const auto idle = header(input(Stage::idle()));
    EXPECT_EQ(idle.subtitle, "Setup and current progress");
    EXPECT_FALSE(idle.strip.has_value());
}

// While idle, tint follows purpose: blue for sync, orange for review. It is red on failure even
// for a review, and green on a finished run unless that run was cancelled, which shows orange.
TEST(SyncWindowContent, HeaderTint) {
    const auto review = SyncFlowPurpose::review("r");
    EXPECT_EQ(header(input(Stage::idle())).tint, Tint::blue);
    EXPECT_EQ(header(input(Stage::idle(), review)).tint, Tint::orange);
    EXPECT_EQ(header(input(Stage::importing())).tint, Tint::blue);
    EXPECT_EQ(header(input(Stage::failed("x"), review)).tint, Tint::red);
    auto finished = input(Stage::finished());
    EXPECT_EQ(header(finished).tint, Tint::green);
    finished.summary.wasCancelled = true;
    EXPECT_EQ(header(finished).tint, Tint::orange);
}

// A failed header draws the strip at the step of stageBeforeFailure with the failed flag set, so
// importing gives current 2 and connecting gives 0. A finished run puts current at 3, past the
// last step, unflagged.
TEST(SyncWindowContent, HeaderStripMarksTheFailedStep) {
    auto in = input(Stage::failed("lost"));
    in.stageBeforeFailure = Stage::importing();
    EXPECT_EQ(header(in).strip, (StripSpec{{"Connect", "Choose", "Import"}, 2, true}));
    in.stageBeforeFailure = Stage::connecting();
    EXPECT_EQ(header(in).strip->current, 0u);
    EXPECT_EQ(header(input(Stage::finished())).strip, (StripSpec{{"Connect", "Choose", "Import"}, 3, false}));
}

// Builds one DaySummary per pair, counting down from 2026-02-28, so {{3,3000},{2,0}} gives day 28
// with 3 items and day 27 with 2; file name lists stay empty.
std::vector<DaySummary> days(std::vector<std::pair<std::int64_t, std::int64_t>> countsAndBytes) {
    std::vector<DaySummary> list;
    int d = 28;
    for (const auto& [count, bytes] : countsAndBytes) list.push_back(DaySummary{DayKey{2026, 2, d--}, count, bytes, {}});
    return list;
}

// A default selection takes every day: 3+2+1 items and 3000+0+500 bytes. In days mode only chosen
// days found in the list count, so day 27 adds 2 items and 0 bytes while the 2020 day matches
// nothing. The first figure stays the list total.
TEST(SyncWindowContent, SelectionTotals) {
    const auto list = days({{3, 3000}, {2, 0}, {1, 500}});
    DaySelection selection;
    EXPECT_EQ(totals(list, selection), (SelectionTotals{6, 6, 3500}));
    selection.mode = DaySelection::Mode::days;
    selection.chosenDays = {DayKey{2026, 2, 27}, DayKey{2020, 1, 1}};
    EXPECT_EQ(totals(list, selection), (SelectionTotals{6, 2, 0}));
    selection.chosenDays.clear();
    EXPECT_EQ(totals({}, selection), (SelectionTotals{0, 0, 0}));
}

// In a sync the second figure counts items to import, and the size appears only when bytes are
// above zero. In a review it counts items kept, so removed is total minus kept (10 and 9 give
// removing 1), and confirming is disabled when nothing would be removed. Importing nothing stays
// allowed.
TEST(SyncWindowContent, SelectionLineAndConfirmButton) {
    const auto sync = SyncFlowPurpose::sync();
    const auto review = SyncFlowPurpose::review("r");
    const struct {
        SyncFlowPurpose purpose;
        SelectionTotals totals;
        const char* line;
        const char* title;
        bool enabled;
    } cases[] = {
        {sync, {10, 4, 2'500'000}, "4 of 10 selected \u00B7 2.5 MB", "Import 4 Items", true},
        {sync, {10, 1, 0}, "1 of 10 items selected", "Import 1 Item", true},
        {sync, {10, 0, 0}, "0 of 10 items selected", "Import Nothing", true},
        {sync, {0, 0, 0}, "0 of 0 items selected", "Import Nothing", true},
        {review, {10, 10, 99}, "Keeping 10, removing 0", "Keep Everything", false},
        {review, {10, 9, 0}, "Keeping 9, removing 1", "Remove 1 Item", true},
        {review, {10, 0, 0}, "Keeping 0, removing 10", "Remove 10 Items", true},
        {review, {0, 0, 0}, "Keeping 0, removing 0", "Keep Everything", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(selectionLine(c.purpose, c.totals), c.line);
        EXPECT_EQ(confirmTitle(c.purpose, c.totals), c.title);
        EXPECT_EQ(confirmEnabled(c.purpose, c.totals), c.enabled) << c.title;
    }
}

// Flattens buttons to titles, tagging disabled ones, so one comparison checks text, order and
// enabled state.
std::vector<std::string> titles(const Footer& f) {
    std::vector<std::string> t;
    for (const auto& b : f.buttons) t.push_back(b.title + (b.enabled ? "" : " (disabled)"));
    return t;
}

// Totals of {5, 0, 0} make the choosing stage offer "Import Nothing"; of the listed stages only
// choosing carries a selection line.
TEST(SyncWindowContent, FooterButtonsByStage) {
    using T = std::vector<std::string>;
    const struct {
        Stage stage;
        T buttons;
    } cases[] = {
        {Stage::idle(), {"Close"}},
        {Stage::destinationRequired(), {"Cancel", "Continue (disabled)"}},
        {Stage::trustRequired("fp"), {"Cancel", "Trust and Connect"}},
        {Stage::connecting(), {"Cancel"}},
        {Stage::planning(), {"Cancel"}},
        {Stage::choosing(), {"Cancel", "Import Nothing"}},
        {Stage::importing(), {"Close Window", "Stop Import\u2026"}},
        {Stage::loadingReview(), {"Cancel (disabled)"}},
        {Stage::removing(), {"Cancel (disabled)"}},
        {Stage::finished(), {"Show Activity", "Done"}},
        {Stage::failed("x"), {"Close", "Try Again"}},
    };
    for (const auto& c : cases) {
        FooterInput in;
        in.stage = c.stage;
        in.totals = {5, 0, 0};
        EXPECT_EQ(titles(footer(in)), c.buttons) << c.stage.caseName();
        EXPECT_EQ(footer(in).selectionLine.has_value(), c.stage.is(Stage::Case::choosing)) << c.stage.caseName();
    }
}

// In a review with 2 of 5 kept, Cancel closes the window on Escape, while the destructive,
// prominent confirm button removes the other 3 on Enter.
TEST(SyncWindowContent, FooterRolesAndShortcuts) {
    FooterInput in;
    in.stage = Stage::reviewing();
    in.purpose = SyncFlowPurpose::review("r");
    in.totals = {5, 2, 0};
    const auto f = footer(in);
    ASSERT_EQ(f.buttons.size(), 2u);
    EXPECT_EQ(f.buttons[0].role, Role::cancel);
    EXPECT_EQ(f.buttons[0].shortcut, Shortcut::escape);
    EXPECT_EQ(f.buttons[0].action, Action::closeWindow);
    EXPECT_EQ(f.buttons[1].title, "Remove 3 Items");
    EXPECT_EQ(f.buttons[1].role, Role::destructive);
    EXPECT_EQ(f.buttons[1].shortcut, Shortcut::enter);
    EXPECT_TRUE(f.buttons[1].prominent);
    EXPECT_EQ(f.selectionLine, "Keeping 2, removing 3");

    // While importing, the stop button is destructive but has no shortcut and only asks before
    // stopping.
    in.stage = Stage::importing();
    const auto importing = footer(in);
    EXPECT_EQ(importing.buttons[1].role, Role::destructive);
    EXPECT_EQ(importing.buttons[1].shortcut, Shortcut::none);
    EXPECT_EQ(importing.buttons[1].action, Action::askToStopImport);
}

// The last button stops the work in each of these stages; once a cancel is under way it is
// disabled, while Close Window stays usable during an import.
TEST(SyncWindowContent, StopButtonsTurnOffWhileStopping) {
    for (const auto& stage : {Stage::connecting(), Stage::planning(), Stage::importing()}) {
        FooterInput in;
        in.stage = stage;
        const auto stopButton = [&] { return footer(in).buttons.back(); };
        EXPECT_TRUE(stopButton().enabled) << stage.caseName();
        in.isCancelling = true;
        EXPECT_FALSE(stopButton().enabled) << stage.caseName();
        if (stage.is(Stage::Case::importing)) {
            EXPECT_TRUE(footer(in).buttons.front().enabled);  // "Close Window"
        }
    }
}

// Continue stays off until the destination is ready, then reports destinationSettled.
TEST(SyncWindowContent, ContinueNeedsAReadyDestination) {
    FooterInput in;
    in.stage = Stage::destinationRequired();
    EXPECT_FALSE(footer(in).buttons[1].enabled);
    in.destinationReady = true;
    EXPECT_TRUE(footer(in).buttons[1].enabled);
    EXPECT_EQ(footer(in).buttons[1].action, Action::destinationSettled);
}

// The destination name is placed inside otherwise fixed wording.
TEST(SyncWindowContent, StopImportMessageNamesTheDestination) {
    EXPECT_EQ(stopImportMessage("Archive"),
              "What has already been added to Archive stays there, and the rest waits for the next sync. To leave the "
              "import running, close the window instead.");
}

}  // namespace
}  // namespace tavo
