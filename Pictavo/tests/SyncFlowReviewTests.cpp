// Reviewing a past import in the Sync window: loading what it added by day,
// keeping chosen days and removing the rest, a declined removal, and the
// window's rules for a review.

#include "Pictavo/tests/SyncFlowTestSupport.hpp"

namespace tavo::testing {
namespace {

using Case = SyncFlowStage::Case;

// The days are listed in ascending order, and the review is still expected to list them newest
// first.
const std::vector<DayKey> kReviewedDays = {DayKey{2025, 3, 1}, DayKey{2025, 3, 2}, DayKey{2025, 3, 3}};

// Each review test starts from a real import of all six items through the engine, with the window
// already open.
class SyncFlowReviewTest : public SyncFlowTest {
protected:
    void SetUp() override {
        camera = addCamera("Studio", kReviewedDays);
        // The run ID of that import is what beginReview loads.
        runID = importThroughEngine(camera);
        ASSERT_EQ(destination->items().size(), 6u);
        model->setWindowOpen(true);
    }

    // Loads the review of the fixture's run and stops at the choice of days to keep.
    void reviewUpToChoice() {
        model->beginReview(camera.id, runID);
        ASSERT_TRUE(waitForStage(Case::reviewing)) << model->stage().description();
    }

    FlowCamera camera;
    std::string runID;
};

TEST_F(SyncFlowReviewTest, LoadsTheRunByDayNewestFirst) {
    model->beginReview(camera.id, runID);
    // beginReview moves to loadingReview at once, with the review's own phase line, and records
    // the run as the purpose.
    EXPECT_EQ(model->stage(), SyncFlowStage::loadingReview());
    EXPECT_EQ(model->phaseText(), "Loading what this import added…");
    EXPECT_EQ(model->purpose(), SyncFlowPurpose::review(runID));
    // A second request for the same run while it is loading is logged as a reopen and does not
    // restart the load.
    model->beginReview(camera.id, runID);
    EXPECT_TRUE(hasLog("INFO", "Review window reopened on the pass in progress for Studio (loadingReview)"));
    ASSERT_TRUE(waitForStage(Case::reviewing));

    ASSERT_EQ(model->days().size(), 3u);
    EXPECT_EQ(model->days()[0].day, (DayKey{2025, 3, 3}));
    EXPECT_EQ(model->days()[0].count, 2);
    // Each day of the run holds two items of 1000 bytes, giving 2000 bytes per day.
    EXPECT_EQ(model->days()[0].bytes, 2000);
    EXPECT_EQ(model->days()[2].day, (DayKey{2025, 3, 1}));
    EXPECT_EQ(model->removalExplanation(), "Removed items are deleted from Test Destination.");
    EXPECT_TRUE(hasLog("INFO", "Review flow starting for Studio, run " + runID));
    EXPECT_TRUE(hasLog("INFO", "Review flow loaded run " + runID + " for Studio: 6 item(s) across 3 day(s)"));
    // A review works only on the destination and never connects to the camera.
    EXPECT_FALSE(model->opensSession()) << "a review opens no session";
}

TEST_F(SyncFlowReviewTest, KeepsTheChosenDaysAndRemovesTheRest) {
    struct Keep {
        std::string label;
        ImportSelection keep;
        std::int64_t kept;
        std::int64_t removed;
        std::string described;
    };
    // The rounds run in order against the same destination. Keeping everything removes nothing,
    // then keeping 2 March removes the other four items, leaving two.
    const std::vector<Keep> keeps = {
        {"everything", ImportSelection::everything(), 6, 0, "everything"},
        {"one day", ImportSelection::days({DayKey{2025, 3, 2}}), 2, 4, "1 chosen day(s)"},
    };
    for (const auto& keep : keeps) {
        reviewUpToChoice();
        clock->advance(std::chrono::seconds(2));
        model->confirm(keep.keep);
        EXPECT_EQ(model->stage(), SyncFlowStage::removing()) << keep.label;
        // Confirming a review moves straight to removing, and the phase line names the
        // destination.
        EXPECT_EQ(model->phaseText(), "Removing from Test Destination…");
        ASSERT_TRUE(waitForStage(Case::finished)) << keep.label;
        SyncFlowSummary expected;
        expected.kept = keep.kept;
        expected.removed = keep.removed;
        EXPECT_EQ(model->summary(), expected) << keep.label;
        EXPECT_TRUE(hasLog("INFO", "Review flow removing from run " + runID + " for Studio, keeping " + keep.described));
        EXPECT_TRUE(hasLog("NOTICE", fmt::format("Review flow for Studio finished: {} removed, {} kept, 0 already gone, 0 "
                                                 "left alone",
                                                 keep.removed, keep.kept)));
    }
    // Of the six imported items, only the two from 2 March remain.
    EXPECT_EQ(destination->items().size(), 2u);

    // What the removal took out is no longer part of the run's review.
    reviewUpToChoice();
    ASSERT_EQ(model->days().size(), 1u);
    EXPECT_EQ(model->days()[0].day, (DayKey{2025, 3, 2}));
}

TEST_F(SyncFlowReviewTest, ItemsGoneOrRenamedAreCountedNotFailed) {
    const auto items = destination->items();
    // Renaming two items makes them no longer match what the run imported.
    destination->renameItem(items[0].externalIdentifier, "Z.JPG");
    destination->renameItem(items[1].externalIdentifier, "Y.JPG");
    reviewUpToChoice();
    // An empty day list keeps nothing. The two renamed items are left alone and the other four are
    // removed, with no failure.
    model->confirm(ImportSelection::days({}));
    ASSERT_TRUE(waitForStage(Case::finished));
    EXPECT_EQ(model->summary().leftAlone, 2);
    EXPECT_EQ(model->summary().removed, 4);
}

TEST_F(SyncFlowReviewTest, DeclinedRemovalGoesBackToTheChoiceWithANote) {
    reviewUpToChoice();
    // The destination reports the next removal as cancelled.
    destination->failRemovalWithCancellation();
    model->confirm(ImportSelection::days({}));
    // A declined removal is not a failure. The pass returns to reviewing with a note, and the days
    // and items are unchanged.
    ASSERT_TRUE(processEventsUntil([&] { return model->note().has_value(); }));
    EXPECT_TRUE(model->stage().is(Case::reviewing));
    EXPECT_EQ(model->note(), "The removal was cancelled in Test Destination. Nothing was changed.");
    EXPECT_EQ(model->days().size(), 3u);
    EXPECT_EQ(destination->items().size(), 6u);
    EXPECT_TRUE(hasLog("NOTICE", "Review flow for Studio: the removal was declined in Test Destination; nothing changed"));

    model->confirm(ImportSelection::everything());
    // The note is cleared as soon as the next confirmation is made, before the removal ends.
    EXPECT_EQ(model->note(), std::nullopt) << "the next confirmation clears the note";
    ASSERT_TRUE(waitForStage(Case::finished));
}

TEST_F(SyncFlowReviewTest, RunThatCannotBeReadFailsWithTheLedgersText) {
    // Reading run records from the ledger fails.
    ledger->runRecordsFail = true;
    model->beginReview(camera.id, runID);
    ASSERT_TRUE(waitForStage(Case::failed));
    // The failure stage shows the ledger error's own text unchanged.
    const std::string text = LedgerError::sqlite(11, "database disk image is malformed").what();
    EXPECT_EQ(model->stage(), SyncFlowStage::failed(text));
    EXPECT_EQ(model->stageBeforeFailure(), SyncFlowStage::loadingReview());
    EXPECT_TRUE(hasLog("ERROR", "Review flow could not load run " + runID + " for Studio: " + text));

    ledger->runRecordsFail = false;
    // Retry reloads the same run once the ledger can be read.
    model->retry();
    EXPECT_TRUE(waitForStage(Case::reviewing));
}

TEST_F(SyncFlowReviewTest, RunWithNothingLeftEndsWithNothingToDo) {
    // An unknown run ID loads no items, so the review ends at once with nothing to do.
    model->beginReview(camera.id, "no-such-run");
    ASSERT_TRUE(waitForStage(Case::finished));
    SyncFlowSummary expected;
    expected.nothingToDo = true;
    EXPECT_EQ(model->summary(), expected);
    EXPECT_TRUE(model->days().empty());
}

TEST_F(SyncFlowReviewTest, AnotherRunOrAFinishedReviewStartsAfresh) {
    reviewUpToChoice();
    // Asking for a different run while reviewing replaces the pass and its purpose at once.
    model->beginReview(camera.id, "other-run");
    EXPECT_EQ(model->purpose(), SyncFlowPurpose::review("other-run"));
    ASSERT_TRUE(waitForStage(Case::finished));
    // A review that has finished is loaded again, not reopened.
    model->beginReview(camera.id, "other-run");
    EXPECT_TRUE(model->stage().is(Case::loadingReview)) << "a finished review is loaded again";
    ASSERT_TRUE(waitForStage(Case::finished));
}

TEST_F(SyncFlowReviewTest, UnknownCameraFailsAndRetryLoadsTheSameRun) {
    const UUID unknown = UUID::random();
    // An unknown camera fails at once, yet the purpose is still set, so the failure belongs to
    // that review.
    model->beginReview(unknown, runID);
    EXPECT_EQ(model->stage(), SyncFlowStage::failed("This camera is no longer set up."));
    EXPECT_EQ(model->purpose(), SyncFlowPurpose::review(runID));
    EXPECT_TRUE(hasLog("ERROR", "Review flow asked for camera " + unknown.uuidString() + ", which is not in the store"));

    // A review that failed for a registered camera is tried again on the same run.
    reviewUpToChoice();
    // Forcing a failure on a known camera makes the retry path start the review again on the same
    // run.
    model->fail("The ledger could not be read");
    model->retry();
    EXPECT_TRUE(hasLog("INFO", "User asked to try the review flow again for Studio"));
    EXPECT_EQ(model->purpose(), SyncFlowPurpose::review(runID));
    EXPECT_TRUE(waitForStage(Case::reviewing));
}

TEST_F(SyncFlowReviewTest, StopDoesNotInterruptALoadOrARemoval) {
    model->beginReview(camera.id, runID);
    // Cancel has no effect while a review loads or removes, so the model never reports cancelling
    // here.
    model->cancel();
    EXPECT_FALSE(model->isCancelling());
    ASSERT_TRUE(waitForStage(Case::reviewing));
    model->cancel();
    model->confirm(ImportSelection::days({DayKey{2025, 3, 1}}));
    model->cancel();
    EXPECT_FALSE(model->isCancelling());
    ASSERT_TRUE(waitForStage(Case::finished));
    EXPECT_FALSE(model->summary().wasCancelled);
    // Keeping only 1 March removes the other four items, and the summary is not marked cancelled.
    EXPECT_EQ(model->summary().removed, 4);
}

TEST_F(SyncFlowReviewTest, WindowClosedWhileLoadingLetsTheReviewGo) {
    model->beginReview(camera.id, runID);
    model->windowClosed();
    EXPECT_TRUE(hasLog("INFO", "Sync window closed during loadingReview for Studio; stopping, nothing was written"));
    ASSERT_TRUE(waitForStage(Case::idle));
    // Events are drained after reaching idle, so a load that completes late cannot bring the
    // review back.
    drainEvents();
    EXPECT_TRUE(model->stage().is(Case::idle));
    EXPECT_EQ(model->summary(), SyncFlowSummary());
}

TEST_F(SyncFlowReviewTest, ReviewLoadedWithoutAWindowIsLetGo) {
    // With the window already closed, the review still loads, then is dropped and the model
    // returns to idle.
    model->windowClosed();
    model->beginReview(camera.id, runID);
    ASSERT_TRUE(processEventsUntil(
        [&] { return hasLog("INFO", "Review flow loaded run " + runID + " for Studio: 6 item(s) across 3 day(s)"); }));
    drainEvents();
    EXPECT_TRUE(model->stage().is(Case::idle));
}

TEST_F(SyncFlowReviewTest, WindowClosedDuringTheRemovalKeepsItsResult) {
    reviewUpToChoice();
    model->confirm(ImportSelection::days({}));
    // Once the removal has begun, closing the window does not stop it. All six items are removed
    // and the result is kept.
    model->windowClosed();
    EXPECT_TRUE(hasLog("INFO", "Sync window closed during removing for Studio; the run carries on"));
    ASSERT_TRUE(waitForStage(Case::finished));
    EXPECT_EQ(model->summary().removed, 6);
}

}  // namespace
}  // namespace tavo::testing
