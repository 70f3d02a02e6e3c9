// The frame of the Sync window's flow: which pass a request starts, reopens
// or is refused, following a sync the engine runs, the window closing, stop,
// retry and failure, and late answers of steps that no longer own the flow.

#include "Pictavo/tests/SyncFlowTestSupport.hpp"

#include <QSignalSpy>

namespace tavo::testing {
namespace {

using Case = SyncFlowStage::Case;

// Cameras that must reach the choosing stage get these two days; cameras created without days are
// only used to build live runs.
const std::vector<DayKey> kTwoDays = {DayKey{2025, 3, 1}, DayKey{2025, 3, 2}};

class SyncFlowFrameTest : public SyncFlowTest {
protected:
    // A live sync run of `camera`, moved to `phase` the way the activity model does.
    std::shared_ptr<LiveRun> liveSync(const FlowCamera& camera, bool waiting) {
        // The camera is read from the fixture's store and dereferenced, so it must have been added
        // before this is called.
        auto run = std::make_shared<LiveRun>(*fixture->store->camera(camera.id), "Test Destination", RunRecord::Kind::sync,
                                             clock->now());
        // A waiting run has a sync job attached but not started, while markStarted moves the run
        // past waiting; the model picks which run to follow from this difference.
        if (waiting) {
            run->attach(SyncJob::make(camera.id, SyncJob::Kind::sync, clock->now()));
        } else {
            run->markStarted();
        }
        return run;
    }
};

TEST_F(SyncFlowFrameTest, RequestForTheCameraOfTheWaitingPassReopensIt) {
    const auto camera = addCamera("Studio", kTwoDays);
    planUpToChoice(camera);
    const auto id = model->operationID();
    // Asking again for the same camera while it waits at choosing keeps the operation ID, so no
    // new pass starts.
    model->beginSync(camera.id);
    EXPECT_EQ(model->operationID(), id);
    EXPECT_TRUE(model->stage().is(Case::choosing));
    EXPECT_TRUE(hasLog("INFO", "Sync window reopened on the pass in progress for Studio (choosing)"));
}

TEST_F(SyncFlowFrameTest, AnotherCameraTakesOverAWaitingOrEndedPassButNotABusyOne) {
    const auto a = addCamera("A", kTwoDays);
    const auto b = addCamera("B", kTwoDays);

    // A waits for the user: B's request lets it go.
    planUpToChoice(a);
    // A's pass is released and B's pass starts at once, showing the connecting stage and its phase
    // text.
    model->beginSync(b.id);
    EXPECT_TRUE(hasLog("INFO", "Sync flow for A let go at choosing"));
    EXPECT_EQ(model->camera()->id(), b.id);
    EXPECT_EQ(model->stage(), SyncFlowStage::connecting());
    EXPECT_EQ(model->phaseText(), "Checking where to save photos…");
    ASSERT_TRUE(waitForStage(Case::choosing));
    // Abandoning B and waiting for the releases lets a fresh pass for A open its session from
    // scratch.
    model->abandon();
    ASSERT_TRUE(waitForReleases());

    // A is busy connecting: B's request is refused and A carries on.
    a.source->connectGate.close();
    model->beginSync(a.id);
    ASSERT_TRUE(processEventsUntil([&] { return a.source->connectGate.waiting() == 1; }));
    // A busy pass refuses both a sync and a review request for another camera and only logs a
    // warning.
    model->beginSync(b.id);
    EXPECT_EQ(model->camera()->id(), a.id);
    EXPECT_TRUE(hasLog("WARNING", "Sync flow asked to start for camera " + b.id.uuidString() +
                                      " while A's pass is connecting; ignoring"));
    model->beginReview(b.id, "RUN");
    EXPECT_TRUE(hasLog("WARNING", "Review flow asked to start while A's pass is connecting; ignoring"));
    // Opening the gate lets A's pass, which was never replaced, reach choosing.
    a.source->connectGate.open();
    ASSERT_TRUE(waitForStage(Case::choosing));
}

TEST_F(SyncFlowFrameTest, UnknownCameraFailsAndCannotBeRetried) {
    const UUID unknown = UUID::random();
    model->beginSync(unknown);
    EXPECT_EQ(model->stage(), SyncFlowStage::failed("This camera is no longer set up."));
    EXPECT_EQ(model->camera(), std::nullopt);
    EXPECT_TRUE(hasLog("ERROR", "Sync flow asked for camera " + unknown.uuidString() + ", which is not in the store"));
    const auto id = model->operationID();
    // With no camera to start from, retry leaves the operation ID and the failed stage unchanged.
    model->retry();
    drainEvents();
    EXPECT_EQ(model->operationID(), id);
    EXPECT_TRUE(model->stage().is(Case::failed));
}

TEST_F(SyncFlowFrameTest, RetryStartsTheSamePassAfresh) {
    const auto camera = addCamera("Studio", kTwoDays);
    // Every connect fails with the same error, so the retried pass is expected to fail again.
    camera.card->failConnect(CameraSourceError::authenticationFailed());
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::failed));
    model->retry();
    EXPECT_TRUE(hasLog("INFO", "User asked to try the sync flow again for Studio"));
    EXPECT_EQ(model->stage(), SyncFlowStage::connecting());
    // After a retry the stage before failure is back to idle, because the new pass has not failed
    // yet.
    EXPECT_EQ(model->stageBeforeFailure(), SyncFlowStage::idle()) << "a retry is a new pass";
    ASSERT_TRUE(waitForStage(Case::failed));
}

TEST_F(SyncFlowFrameTest, SecondFailureKeepsTheStageOfTheFirst) {
    const auto camera = addCamera("Studio", kTwoDays);
    planUpToChoice(camera);
    // Failing at choosing records choosing as the stage before failure.
    model->fail("A");
    EXPECT_EQ(model->stage(), SyncFlowStage::failed("A"));
    EXPECT_EQ(model->stageBeforeFailure(), SyncFlowStage::choosing());
    QSignalSpy changes(model.get(), &SyncFlowModel::changed);
    // A second failure replaces the message but keeps the stage recorded by the first.
    model->fail("B");
    EXPECT_EQ(changes.count(), 1) << "a new message is a change";
    EXPECT_EQ(model->stage(), SyncFlowStage::failed("B"));
    EXPECT_EQ(model->stageBeforeFailure(), SyncFlowStage::choosing());
    ASSERT_TRUE(waitForReleases());
    EXPECT_FALSE(sessionOpen(camera.id)) << "a failed pass closes the session it opened";
}

TEST_F(SyncFlowFrameTest, StopAndConfirmActOnlyWhereTheyMeanSomething) {
    const auto camera = addCamera("Studio", kTwoDays);
    planUpToChoice(camera);
    QSignalSpy changes(model.get(), &SyncFlowModel::changed);
    // Cancelling while waiting at choosing neither sets the cancelling flag nor emits a change.
    model->cancel();
    EXPECT_FALSE(model->isCancelling());
    EXPECT_EQ(changes.count(), 0);

    model->confirm(ImportSelection::everything());
    // The first confirm moves the pass to importing, so the second is ignored and logged at that
    // stage.
    model->confirm(ImportSelection::everything());
    EXPECT_TRUE(hasLog("WARNING", "Confirm ignored at stage importing"));
    ASSERT_TRUE(waitForStage(Case::finished));
    // Once finished, cancel is again a no-op.
    model->cancel();
    EXPECT_FALSE(model->isCancelling());
    QSignalSpy afterwards(model.get(), &SyncFlowModel::changed);
    model->confirm(ImportSelection::everything());
    EXPECT_EQ(afterwards.count(), 0) << "an ignored confirmation changes nothing";
    EXPECT_TRUE(hasLog("WARNING", "Confirm ignored at stage finished"));
    EXPECT_TRUE(model->stage().is(Case::finished));
}

TEST_F(SyncFlowFrameTest, WindowClosingLetsWaitingPassesGo) {
    const auto camera = addCamera("Studio", kTwoDays);
    planUpToChoice(camera);
    // Closing the window while waiting at choosing returns the stage to idle, and the pass's
    // session is closed in the background.
    model->windowClosed();
    EXPECT_FALSE(model->isWindowOpen());
    EXPECT_TRUE(model->stage().is(Case::idle));
    EXPECT_TRUE(model->camera().has_value()) << "the camera stays until the next pass";
    ASSERT_TRUE(waitForReleases());
    EXPECT_FALSE(sessionOpen(camera.id));
}

TEST_F(SyncFlowFrameTest, FollowsTheRunningSyncThatIsPastWaiting) {
    const auto a = addCamera("A");
    const auto b = addCamera("B");
    struct Choice {
        bool firstWaiting;
        bool secondWaiting;
        int followed;
    };
    // Each entry gives the waiting state of A's run and B's run, and the index of the run to
    // follow. With A waiting and B started, B is followed; when both are waiting or both started,
    // A is followed.
    for (const Choice choice : {Choice{true, false, 1}, Choice{true, true, 0}, Choice{false, false, 0}}) {
        const std::vector<std::shared_ptr<LiveRun>> runs = {liveSync(a, choice.firstWaiting), liveSync(b, choice.secondWaiting)};
        model->showCurrentProgress(runs);
        EXPECT_EQ(model->observedRun(), runs[static_cast<std::size_t>(choice.followed)]);
        EXPECT_TRUE(model->isWorking());
        // Finishing every run clears isWorking, and closing the window then drops the finished
        // run; only the first entry produces the B log line.
        for (const auto& run : runs) run->finish(RunRecord::Outcome::finished(), clock->now());
        EXPECT_FALSE(model->isWorking());
        model->windowClosed();
        EXPECT_EQ(model->observedRun(), nullptr);
    }
    EXPECT_TRUE(hasLog("INFO", "Sync window following the running sync for B to Test Destination"));
}

TEST_F(SyncFlowFrameTest, NothingToFollowResetsThePurposeOfAnIdleWindow) {
    const auto camera = addCamera("Studio", kTwoDays);
    // The engine performs an import, and its run ID is what the review is started on.
    const auto runID = importThroughEngine(camera);
    model->setWindowOpen(true);
    model->beginReview(camera.id, runID);
    ASSERT_TRUE(waitForStage(Case::reviewing));
    // An empty progress list does not replace a review pass that is still in the window.
    model->showCurrentProgress({});
    EXPECT_TRUE(model->purpose().isReview()) << "a pass in the window is not replaced";
    model->abandon();
    // Once the pass is abandoned, the same empty list resets the purpose to sync and leaves the
    // stage idle.
    model->showCurrentProgress({});
    EXPECT_EQ(model->purpose(), SyncFlowPurpose::sync());
    EXPECT_TRUE(model->stage().is(Case::idle));
}

TEST_F(SyncFlowFrameTest, FollowedRunDecidesWhichRequestsPass) {
    const auto a = addCamera("A", kTwoDays);
    const auto b = addCamera("B", kTwoDays);
    auto run = liveSync(a, false);
    model->setWindowOpen(true);
    model->showCurrentProgress({run});
    ASSERT_EQ(model->observedRun(), run);
    // Following a run counts as a window pass for that run's camera only.
    EXPECT_TRUE(model->hasWindowPass(a.id));
    EXPECT_FALSE(model->hasWindowPass(b.id));

    model->beginSync(a.id);
    EXPECT_TRUE(hasLog("INFO", "Sync window reopened on the pass in progress for Camera (idle)"));
    // A request for another camera while the run is followed changes neither the followed run nor
    // the idle stage.
    model->beginSync(b.id);
    EXPECT_EQ(model->observedRun(), run);
    EXPECT_TRUE(model->stage().is(Case::idle));

    // Closing the window keeps following a run that still runs.
    model->windowClosed();
    EXPECT_EQ(model->observedRun(), run);
    EXPECT_TRUE(hasLog("INFO", "Sync window closed while following A; the engine keeps ownership of the run"));

    QSignalSpy changes(model.get(), &SyncFlowModel::changed);
    // The window is closed, yet the end of the followed run must still emit changed.
    run->finish(RunRecord::Outcome::finished(), clock->now());
    EXPECT_GT(changes.count(), 0) << "the followed run's end is the window's news too";
    model->setWindowOpen(true);
    // After the followed run has finished, B's request drops it and starts a new pass on B.
    model->beginSync(b.id);
    EXPECT_EQ(model->observedRun(), nullptr);
    EXPECT_EQ(model->camera()->id(), b.id);
    ASSERT_TRUE(waitForStage(Case::choosing));
}

TEST_F(SyncFlowFrameTest, LateAnswerOfAPassThatWasLetGoIsDropped) {
    const auto a = addCamera("A", kTwoDays);
    const auto b = addCamera("B", kTwoDays);
    model->setWindowOpen(true);
    // The closed authorization gate holds each pass at the destination check, so A's and then B's
    // requests both wait there.
    gatedDestination->authorizationGate.close();
    model->beginSync(a.id);
    ASSERT_TRUE(processEventsUntil([&] { return gatedDestination->authorizationGate.waiting() == 1; }));

    model->abandon();
    model->beginSync(b.id);
    ASSERT_TRUE(processEventsUntil([&] { return gatedDestination->authorizationGate.waiting() == 2; }));
    // Opening the gate answers both waiting checks; A's answer arrives after its pass was
    // abandoned and must not connect, log a connection or report a cancellation.
    gatedDestination->authorizationGate.open();
    ASSERT_TRUE(waitForStage(Case::choosing));
    drainEvents();

    EXPECT_EQ(model->camera()->id(), b.id);
    EXPECT_TRUE(a.card->calls().empty()) << "the stale pass never went on to connect";
    EXPECT_EQ(logs.dump("sync").find("Sync flow connected to A"), std::string::npos);
    EXPECT_FALSE(hasLog("NOTICE", "Sync flow for A cancelled during connecting with 0 imported"));
}

TEST_F(SyncFlowFrameTest, RetryWhileTheFailedStepStillWaitsDropsTheOldAnswer) {
    const auto camera = addCamera("Studio", kTwoDays);
    model->setWindowOpen(true);
    gatedDestination->authorizationGate.close();
    model->beginSync(camera.id);
    ASSERT_TRUE(processEventsUntil([&] { return gatedDestination->authorizationGate.waiting() == 1; }));
    // The failure and retry both happen while the first authorization is still pending, so two
    // checks end up waiting.
    model->fail("Something else went wrong");
    model->retry();
    ASSERT_TRUE(processEventsUntil([&] { return gatedDestination->authorizationGate.waiting() == 2; }));
    gatedDestination->authorizationGate.open();
    ASSERT_TRUE(waitForStage(Case::choosing));
    drainEvents();
    EXPECT_TRUE(model->stage().is(Case::choosing));
    std::size_t connects = 0;
    // rfind at position 0 counts calls that begin with "connect"; exactly one shows that the old
    // pass's answer was dropped.
    for (const auto& call : camera.card->calls()) connects += call.rfind("connect", 0) == 0 ? 1 : 0;
    EXPECT_EQ(connects, 1u) << "only the new pass connected";
}

TEST_F(SyncFlowFrameTest, ReleasesRunInTheOrderScheduled) {
    const auto a = addCamera("A", kTwoDays);
    const auto b = addCamera("B", kTwoDays);
    planUpToChoice(a);
    const auto firstRelease = [&] {
        // B's request lets A's pass go and schedules its release; the task is read right after
        // that call.
        model->beginSync(b.id);  // lets A's pass go and schedules its release
        return model->releaseTask();
    }();
    ASSERT_TRUE(firstRelease);
    // B's pass reaches choosing only after A's release task has finished and A's session is
    // closed.
    ASSERT_TRUE(waitForStage(Case::choosing)) << "B's pass waited for A's session to close";
    EXPECT_TRUE(firstRelease->isFinished());
    EXPECT_FALSE(sessionOpen(a.id));
    model->abandon();
    ASSERT_TRUE(waitForReleases());
    EXPECT_FALSE(sessionOpen(b.id));
    const auto dump = logs.dump("sync");
    // Comparing positions in the sync log shows A's session was opened before B's.
    EXPECT_LT(dump.find("opened the session to A"), dump.find("opened the session to B"));
}

}  // namespace
}  // namespace tavo::testing
