// The guided sync pass of the Sync window over a real engine: the checks
// before connecting, host-key trust, the plan and its day list, the import of
// the chosen days and its summary, stopping, and the session the flow opens.

#include "Pictavo/tests/SyncFlowTestSupport.hpp"

#include "TavoService/SyncEngineError.hpp"

#include <QSignalSpy>

#include <algorithm>
#include <set>

namespace tavo::testing {
namespace {

using Case = SyncFlowStage::Case;

// The days are listed out of order (1, 3, 2) so the tests can check that the model lists them
// newest first whatever order the camera reports. The plan log of 6 items across 3 days shows two
// items per day, and each item counts 1000 bytes in the summaries.
const std::vector<DayKey> kThreeDays = {DayKey{2025, 3, 1}, DayKey{2025, 3, 3}, DayKey{2025, 3, 2}};

// Gathers the filenames the fake destination holds into a set, so duplicate names collapse.
// Comparing snapshots taken before and after a pass shows what that pass added.
std::set<std::string> deliveredNames(const FakeImportDestination& destination) {
    std::set<std::string> names;
    for (const auto& item : destination.items()) names.insert(item.filename);
    return names;
}

TEST_F(SyncFlowTest, GuidedFirstImportOfEverything) {
    const auto camera = addCamera("Studio", kThreeDays);
    // Counts every changed signal from the start of the pass, so the final check proves the model
    // notifies the window at least once.
    QSignalSpy changes(model.get(), &SyncFlowModel::changed);
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    // beginSync moves to connecting at once, before any event processing. The first phase line is
    // about the destination, which is checked before the camera is contacted.
    EXPECT_EQ(model->stage(), SyncFlowStage::connecting());
    EXPECT_EQ(model->phaseText(), "Checking where to save photos…");
    // Streaming the stage description into the assertion shows where the pass stopped if it never
    // reaches choosing, for example on a failure.
    ASSERT_TRUE(waitForStage(Case::choosing)) << model->stage().description();

    EXPECT_TRUE(model->isFirstSync());
    EXPECT_TRUE(model->opensSession());
    // The flow opened this session itself, so opensSession is true and the flow is the one that
    // must close it later.
    EXPECT_TRUE(sessionOpen(camera.id));
    EXPECT_EQ(model->destinationName(), "Test Destination");
    EXPECT_EQ(model->removalExplanation(), "Removed items are deleted from Test Destination.");
    ASSERT_EQ(model->days().size(), 3u);
    EXPECT_EQ(model->days()[0].day, (DayKey{2025, 3, 3}));
    EXPECT_EQ(model->days()[2].day, (DayKey{2025, 3, 1}));
    EXPECT_EQ(model->days()[0].count, 2);
    EXPECT_TRUE(hasLog("INFO", "Sync flow starting for Studio to Test Destination"));
    // The test clock only moves when advanced by hand, so connect and plan durations both read 0
    // ms here.
    EXPECT_TRUE(hasLog("INFO", "Sync flow connected to Studio in 0 ms"));
    EXPECT_TRUE(hasLog("INFO", "Sync flow plan for Studio ready in 0 ms: 6 item(s) across 3 day(s)"));
    EXPECT_GT(changes.count(), 0);

    // Four seconds pass before confirming, but the expected elapsed time below comes from the
    // recorded run and not from this advance.
    clock->advance(std::chrono::seconds(4));
    model->confirm(ImportSelection::everything());
    EXPECT_EQ(model->stage(), SyncFlowStage::importing());
    ASSERT_TRUE(waitForStage(Case::finished)) << model->stage().description();
    ASSERT_TRUE(waitForReleases());

    SyncFlowSummary expected;
    // Six items at 1000 bytes each give the 6000 bytes transferred.
    expected.imported = 6;
    expected.bytesTransferred = 6000;
    // The time is the recorded run's, as Activity tells it.
    ASSERT_TRUE(processEventsUntil([&] { return !fixture->history->runs(1).empty(); }));
    // runs(1) is read once the history has a record, because the run is written to history after
    // the model reaches finished.
    const RunRecord run = fixture->history->runs(1).at(0);
    expected.elapsed = run.finishedAt - run.startedAt;
    // The summary can change after the stage becomes finished (its elapsed time follows the
    // recorded run), so this waits for the full match before the exact check.
    EXPECT_TRUE(processEventsUntil([&] { return model->summary() == expected; }));
    EXPECT_EQ(model->summary(), expected);
    EXPECT_EQ(model->overallText(), "6 of 6");
    EXPECT_EQ(deliveredNames(*destination).size(), 6u);
    // Once the pass has released its resources, both the session and the model's opensSession flag
    // are cleared.
    EXPECT_FALSE(sessionOpen(camera.id)) << "the flow closes the session it opened";
    EXPECT_FALSE(model->opensSession());
    EXPECT_TRUE(hasLog("INFO", "Sync flow importing for Studio to Test Destination: everything"));
    EXPECT_TRUE(hasLog("NOTICE", "Sync flow import for Studio finished: 6 imported, 0 failed, 0 to check, 6000 bytes"));
    EXPECT_TRUE(hasLog("INFO", "Sync flow opened the session to Studio, so it closes it"));
    // A finished pass no longer counts as the window's pass for this camera.
    EXPECT_FALSE(model->hasWindowPass(camera.id));
}

// Each choice uses its own camera and filename prefix, so the imported names from the two rounds
// never collide in the shared destination.
TEST_F(SyncFlowTest, TheDaysNotTakenAreLeftAloneFromThenOn) {
    struct Choice {
        std::string label;
        ImportSelection selection;
        std::set<std::string> imported;
        std::set<DayKey> excluded;
        std::string prefix;
    };
    const std::vector<Choice> choices = {
        {"chosen days", ImportSelection::days({DayKey{2025, 3, 1}, DayKey{2025, 3, 3}}),
         {"C20250301_0.JPG", "C20250301_1.JPG", "C20250303_0.JPG", "C20250303_1.JPG"},
         {DayKey{2025, 3, 2}},
         "C"},
        {"from a date", ImportSelection::from(DayKey{2025, 3, 2}.date()),
         {"F20250302_0.JPG", "F20250302_1.JPG", "F20250303_0.JPG", "F20250303_1.JPG"},
         {},
         "F"},
    };
    for (const auto& choice : choices) {
        // The arguments are the name, the days, two items per day, default settings and the
        // filename prefix. Names come out as prefix, date and index, such as C20250301_0.JPG.
        const auto camera = addCamera("Cam " + choice.label, kThreeDays, 2, {}, choice.prefix);
        // The destination keeps items from earlier rounds, so the names it held before this pass
        // are subtracted to get only what this pass added.
        const auto before = deliveredNames(*destination);
        planUpToChoice(camera);
        model->confirm(choice.selection);
        ASSERT_TRUE(waitForStage(Case::finished)) << choice.label;
        ASSERT_TRUE(waitForReleases());

        std::set<std::string> added;
        for (const auto& name : deliveredNames(*destination)) {
            // A name counts as added only if it was not delivered before this round started.
            if (!before.contains(name)) added.insert(name);
        }
        EXPECT_EQ(added, choice.imported) << choice.label;
        // The engine's scan state records what the choice means for later passes. Days left out of
        // an explicit day list become excluded days, and the backfill cutoff follows the
        // selection's start date. "From 2 March" imports 2 and 3 March and excludes nothing.
        const auto scanState = fixture->engine->scanState(camera.id);
        ASSERT_TRUE(scanState.has_value()) << choice.label;
        EXPECT_EQ(scanState->excludedDays, choice.excluded) << choice.label;
        EXPECT_EQ(scanState->backfillCutoff, choice.selection.startDate()) << choice.label;
        EXPECT_TRUE(hasLog("INFO", "Sync flow importing for Cam " + choice.label + " to Test Destination: " +
                                       describeSelection(choice.selection)));

        // A later pass knows the camera has imported here.
        planUpToChoice(camera);
        // Having imported once, the camera is no longer a first sync, whichever kind of selection
        // was used.
        EXPECT_FALSE(model->isFirstSync()) << choice.label;
        // Abandoning and waiting for the releases lets the next round start on a model with no
        // pass in flight.
        model->abandon();
        ASSERT_TRUE(waitForReleases());
    }
}

// A camera added with no days has nothing to choose from, so the pass goes straight from planning
// to finished.
TEST_F(SyncFlowTest, CardWithNothingToChooseEndsAtOnceAndClosesItsSession) {
    const auto camera = addCamera("Empty");
    model->setWindowOpen(true);
    continuousClock->advance(std::chrono::seconds(0));
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::finished));
    ASSERT_TRUE(waitForReleases());
    SyncFlowSummary expected;
    expected.nothingToDo = true;
    EXPECT_EQ(model->summary(), expected);
    EXPECT_TRUE(model->days().empty());
    EXPECT_FALSE(sessionOpen(camera.id));
    // The task exists even for an empty pass. It is only finished after the session the flow
    // opened has been closed.
    ASSERT_TRUE(model->task());
    EXPECT_TRUE(processEventsUntil([&] { return model->task()->isFinished(); }))
        << "the pass ends only after its session is closed";
}

TEST_F(SyncFlowTest, UnreadableScanStateCountsAsAFirstImport) {
    const auto camera = addCamera("Studio", kThreeDays);
    // A first full import means the camera really has imported before the failing ledger is turned
    // on.
    planUpToChoice(camera);
    model->confirm(ImportSelection::everything());
    ASSERT_TRUE(waitForStage(Case::finished));
    ASSERT_TRUE(waitForReleases());

    // From here on, reading scan states from the ledger fails.
    ledger->scanStatesFail = true;
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::failed));
    // With the scan state unreadable, the model cannot see the earlier import and treats the pass
    // as a first sync.
    EXPECT_TRUE(model->isFirstSync());
    EXPECT_EQ(model->stageBeforeFailure(), SyncFlowStage::planning())
        << "the pass went on to connect; the plan, which needs the same ledger, is what failed";
    EXPECT_TRUE(hasLog("INFO", "Sync flow connected to Studio in 0 ms"));
}

// With the engine disabled, the pass fails while still in connecting and with the user-facing tray
// message.
TEST_F(SyncFlowTest, EngineOffFailsBeforeAskingAnything) {
    const auto camera = addCamera("Studio", kThreeDays);
    fixture->engine->setEnabled(false);
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::failed));
    EXPECT_EQ(model->stage(), SyncFlowStage::failed("Pictavo is off. Turn it on from the system tray, then try again."));
    EXPECT_EQ(model->stageBeforeFailure(), SyncFlowStage::connecting());
    // No calls reach the camera card, so the check happens before any connection attempt.
    EXPECT_TRUE(camera.card->calls().empty());
    EXPECT_TRUE(hasLog("WARNING", "Sync flow for Studio cannot start: the engine is off"));
}

TEST_F(SyncFlowTest, DestinationThatCannotTakePhotosIsSettledInTheWindowFirst) {
    struct Access {
        AuthorizationState state;
        bool ready;
    };
    // The three states that cannot take photos stop the pass before connecting. Limited, not
    // required and authorized all go on to the choice.
    const std::vector<Access> states = {
        {AuthorizationState::denied(), false},
        {AuthorizationState::notDetermined(), false},
        {AuthorizationState::unavailable("The folder is missing"), false},
        {AuthorizationState::limited(), true},
        {AuthorizationState::notRequired(), true},
        {AuthorizationState::authorized(), true},
    };
    const auto camera = addCamera("Studio", kThreeDays);
    model->setWindowOpen(true);
    for (const auto& access : states) {
        // The same camera is reused across rounds, and only the destination's authorization
        // changes between them.
        destination->setAuthorizationState(access.state);
        model->beginSync(camera.id);
        if (access.ready) {
            EXPECT_TRUE(waitForStage(Case::choosing)) << access.state.description();
        } else {
            ASSERT_TRUE(waitForStage(Case::destinationRequired)) << access.state.description();
            // Asking for a destination happens before connecting, so no session is open while the
            // window waits.
            EXPECT_FALSE(sessionOpen(camera.id));
            EXPECT_TRUE(hasLog("NOTICE", "Sync flow for Studio: Test Destination is " + access.state.description() +
                                             "; asking where photos go before connecting"));
        }
        // Each round is abandoned and its releases awaited, so the next beginSync starts a fresh
        // pass.
        model->abandon();
        ASSERT_TRUE(waitForReleases());
    }
    // An unavailable state carries its reason, which appears quoted inside the logged description.
    EXPECT_TRUE(hasLog("NOTICE", "Sync flow for Studio: Test Destination is unavailable(\"The folder is missing\"); asking "
                                 "where photos go before connecting"));

    destination->setAuthorizationState(AuthorizationState::denied());
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::destinationRequired));
    destination->setAuthorizationState(AuthorizationState::authorized());
    // destinationSettled only acts in destinationRequired. It moves the pass back to connecting at
    // once, with the same destination-checking phase line, and only after the destination was made
    // authorized.
    model->destinationSettled();
    EXPECT_EQ(model->stage(), SyncFlowStage::connecting());
    EXPECT_EQ(model->phaseText(), "Checking where to save photos…");
    EXPECT_TRUE(waitForStage(Case::choosing));
    EXPECT_TRUE(hasLog("INFO", "Sync flow for Studio: the destination was settled in the window; starting the pass"));
}

TEST_F(SyncFlowTest, UntrustedHostKeyIsTrustedByTheUserAndThePassConnects) {
    const auto camera = addCamera("Studio", kThreeDays);
    camera.source->presentHostKey("SHA256:presented");
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::trustRequired));
    // The trustRequired stage carries the presented fingerprint so the window can show it.
    EXPECT_EQ(model->stage(), SyncFlowStage::trustRequired("SHA256:presented"));
    // No session is opened while the key is untrusted.
    EXPECT_FALSE(model->opensSession());
    EXPECT_TRUE(hasLog("NOTICE", "Sync flow: Studio presented an untrusted host key; asking the user"));
    // destinationSettled answers only the destination question, so here it leaves trustRequired
    // untouched.
    model->destinationSettled();  // not the stage it answers
    EXPECT_TRUE(model->stage().is(Case::trustRequired));

    model->trustAndRetry();
    ASSERT_TRUE(waitForStage(Case::choosing)) << model->stage().description();
    // Trusting stores the fingerprint both in the camera store and in the model's own copy of the
    // camera, and the reconnect then reaches the choice.
    EXPECT_EQ(fixture->store->camera(camera.id)->configuration.credentials.trustedHostFingerprint, "SHA256:presented");
    EXPECT_EQ(model->camera()->configuration.credentials.trustedHostFingerprint, "SHA256:presented");
    EXPECT_TRUE(hasLog("NOTICE", "User trusted the host key presented by Studio; connecting again"));

    // The operation ID identifies the flow's current operation. An unchanged ID after a
    // trustAndRetry that nothing asked for shows the call started nothing new.
    const auto before = model->operationID();
    model->trustAndRetry();  // no longer asked
    drainEvents();
    EXPECT_EQ(model->operationID(), before);
}

// The camera link may report the digest alone: the window shows it, and the
// camera keeps it, in the form the camera prints.
TEST_F(SyncFlowTest, AKeyReportedWithoutItsLabelIsKeptInTheFormTheCameraPrints) {
    const auto camera = addCamera("Studio", kThreeDays);
    // The key arrives as a bare digest without the SHA256: label.
    camera.source->presentHostKey("Zq9+presented/Key");
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::trustRequired));
    model->trustAndRetry();
    ASSERT_TRUE(waitForStage(Case::choosing)) << model->stage().description();
    // The stored fingerprint gains the SHA256: label in front of the digest.
    EXPECT_EQ(fixture->store->camera(camera.id)->configuration.credentials.trustedHostFingerprint, "SHA256:Zq9+presented/Key");
}

TEST_F(SyncFlowTest, TrustKeepsSettingsEditedMeanwhileAndNeverBringsBackARemovedCamera) {
    const auto camera = addCamera("Studio", kThreeDays);
    camera.source->presentHostKey("SHA256:presented");
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    ASSERT_TRUE(waitForStage(Case::trustRequired));

    // Edited in the Settings window while the Sync window asks.
    auto edited = *fixture->store->camera(camera.id);
    // Both a display name and a sync setting are changed, to check that trusting touches only the
    // fingerprint.
    edited.configuration.displayName = "Studio North";
    edited.sync.includeVideos = false;
    fixture->store->update(edited);
    // Trust is written onto the camera as it is now stored, not onto the copy the model held when
    // it asked.
    model->trustAndRetry();
    ASSERT_TRUE(waitForStage(Case::choosing));
    const auto stored = *fixture->store->camera(camera.id);
    EXPECT_EQ(stored.configuration.displayName, "Studio North");
    EXPECT_FALSE(stored.sync.includeVideos);
    EXPECT_EQ(stored.configuration.credentials.trustedHostFingerprint, "SHA256:presented");
    // After trusting, the model's camera equals the stored record, including the edits made
    // elsewhere.
    EXPECT_EQ(model->camera(), stored);
    model->abandon();
    ASSERT_TRUE(waitForReleases());

    // Removed while the Sync window asks.
    const auto other = addCamera("Porch", kThreeDays);
    other.source->presentHostKey("SHA256:porch");
    model->beginSync(other.id);
    ASSERT_TRUE(waitForStage(Case::trustRequired));
    // The camera disappears from the store between the question and the answer.
    fixture->store->remove(other.id);
    model->trustAndRetry();
    // Saving the fingerprint fails instead of re-adding the camera, and the store stays without
    // it.
    ASSERT_TRUE(waitForStage(Case::failed));
    EXPECT_EQ(model->stage().message(), "Could not save the camera's fingerprint: This camera is no longer set up.");
    EXPECT_EQ(fixture->store->camera(other.id), std::nullopt);
    EXPECT_TRUE(hasLog("ERROR", "Could not save the trusted fingerprint for Porch: This camera is no longer set up."));
}

TEST_F(SyncFlowTest, ConnectionFailuresAndWhetherTheCameraSettingsCureThem) {
    struct Failure {
        CameraSourceError error;
        bool wantsCameraSettings;
    };
    // Only the credentials-required failure is one the camera settings can fix. Authentication and
    // fingerprint-mismatch failures are not sent there.
    const std::vector<Failure> failures = {
        {CameraSourceError::credentialsRequired("Enter them in Settings."), true},
        {CameraSourceError::authenticationFailed(), false},
        {CameraSourceError::hostFingerprintMismatch("SHA256:a", "SHA256:b"), false},
    };
    for (const auto& failure : failures) {
        // Each failure gets a camera named after its case, so the logged error lines of different
        // rounds can be told apart.
        const auto camera = addCamera("Cam " + failure.error.caseName(), kThreeDays);
        camera.card->failConnect(failure.error);
        model->setWindowOpen(true);
        model->beginSync(camera.id);
        ASSERT_TRUE(waitForStage(Case::failed)) << failure.error.caseName();
        // The failure stage shows the error's own description unchanged.
        EXPECT_EQ(model->stage().message(), failure.error.description());
        EXPECT_EQ(model->failureWantsCameraSettings(), failure.wantsCameraSettings) << failure.error.caseName();
        EXPECT_FALSE(model->opensSession());
        // Each of these failures happens in connecting, which the model records as the stage
        // before the failure.
        EXPECT_EQ(model->stageBeforeFailure(), SyncFlowStage::connecting());
        EXPECT_TRUE(hasLog("ERROR", "Sync flow could not connect to Cam " + failure.error.caseName() + ": " +
                                        failure.error.description()));
    }
}

TEST_F(SyncFlowTest, SessionOpenedElsewhereIsReusedAndNeverClosedByTheFlow) {
    const auto camera = addCamera("Studio", kThreeDays);
    // The engine connects first, so the flow finds the session already open.
    fixture->engine->connect(camera.id);
    planUpToChoice(camera);
    EXPECT_FALSE(model->opensSession());
    // No "connected" line is logged, because the flow reused the session rather than connecting.
    EXPECT_FALSE(hasLog("INFO", "Sync flow connected to Studio in 0 ms"));
    // Choosing the single day 3 March imports its two items.
    model->confirm(ImportSelection::days({DayKey{2025, 3, 3}}));
    ASSERT_TRUE(waitForStage(Case::finished));
    // drainEvents is used instead of waitForReleases because the flow has nothing of its own to
    // release.
    drainEvents();
    EXPECT_EQ(model->summary().imported, 2);
    EXPECT_TRUE(sessionOpen(camera.id));
    // The flow creates no release task, so the session opened elsewhere stays open.
    EXPECT_FALSE(model->releaseTask());
}

TEST_F(SyncFlowTest, StopDuringTheImportKeepsWhatCameInAndEndsFinished) {
    const auto camera = addCamera("Studio", kThreeDays);
    planUpToChoice(camera);
    // The card holds back a download, so the import pauses with exactly one item delivered.
    camera.card->holdDownload(1);
    clock->advance(std::chrono::seconds(1));
    model->confirm(ImportSelection::everything());
    ASSERT_TRUE(processEventsUntil([&] { return model->progress().imported == 1 && downloadHeld(*camera.card); }));
    // These three seconds fall during the import, but the summary's elapsed time is checked
    // against the recorded run below.
    clock->advance(std::chrono::seconds(3));

    model->cancel();
    // The first cancel only starts stopping: the model reports cancelling and switches the phase
    // line to "Stopping…".
    EXPECT_TRUE(model->isCancelling());
    EXPECT_EQ(model->phaseText(), "Stopping…");
    model->cancel();  // a second stop does nothing more
    ASSERT_TRUE(waitForStage(Case::finished));
    ASSERT_TRUE(waitForReleases());

    // Items delivered before the stop stay imported, and the pass ends finished with the cancelled
    // flag rather than failed.
    EXPECT_TRUE(model->summary().wasCancelled);
    EXPECT_EQ(model->summary().imported, 1);
    // The time is the cancelled run's as recorded, as Activity tells it.
    ASSERT_TRUE(processEventsUntil([&] { return !fixture->history->runs(1).empty(); }));
    const RunRecord run = fixture->history->runs(1).at(0);
    // The run record itself is marked cancelled, and the summary's elapsed time follows that
    // record.
    EXPECT_EQ(run.outcome.caseOf(), RunRecord::Outcome::Case::cancelled);
    EXPECT_TRUE(processEventsUntil([&] { return model->summary().elapsed == run.finishedAt - run.startedAt; }));
    EXPECT_FALSE(model->isCancelling());
    EXPECT_FALSE(sessionOpen(camera.id));
    EXPECT_TRUE(hasLog("INFO", "User cancelled the sync flow for Studio during importing"));
    EXPECT_TRUE(hasLog("NOTICE", "Sync flow for Studio cancelled during importing with 1 imported"));
}

TEST_F(SyncFlowTest, WhileStoppingEventsCountButLeaveThePhaseLine) {
    const auto camera = addCamera("Studio", kThreeDays);
    // Closing the connect gate keeps the connection waiting, so events can be fed to the model
    // while its pass is stuck in connecting.
    camera.source->connectGate.close();
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    ASSERT_TRUE(processEventsUntil([&] { return camera.source->connectGate.waiting() == 1; }));
    EXPECT_EQ(model->phaseText(), "Connecting to Studio…");
    // Cancelling while connecting makes the model stop even though it has not connected yet.
    model->cancel();

    const auto group = makeDayGroup(DayKey{2025, 3, 1}, 2);
    // While stopping, events still update the overall count (0 of 2), but the phase line stays
    // "Stopping…" and the file bar stays empty.
    model->handle(ImportEvent::overallProgress(0, 2, 0), false);
    model->handle(ImportEvent::downloading(makeAsset("A.JPG", group), TransferProgress{500, 1000}), false);
    EXPECT_EQ(model->phaseText(), "Stopping…");
    EXPECT_EQ(model->phaseFraction(), std::nullopt);
    EXPECT_EQ(model->overallText(), "0 of 2");

    // The stop releases the waiting connection, and the pass ends as a cancelled finish with no
    // session left open.
    ASSERT_TRUE(waitForStage(Case::finished)) << "the stop reaches the waiting connection";
    EXPECT_TRUE(model->summary().wasCancelled);
    EXPECT_FALSE(model->opensSession());
    EXPECT_FALSE(sessionOpen(camera.id));
}

TEST_F(SyncFlowTest, TheBarFollowsTheOverallCountAndTheFileInFlight) {
    const auto camera = addCamera("Studio", kThreeDays);
    // With the connection held at the gate, these tests feed import events to the model
    // themselves.
    camera.source->connectGate.close();
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    ASSERT_TRUE(processEventsUntil([&] { return camera.source->connectGate.waiting() == 1; }));

    const auto group = makeDayGroup(DayKey{2025, 3, 1}, 4);
    model->handle(ImportEvent::delivered(makeAsset("A.JPG", group, 1000), DeliveryReceipt{}), false);
    // One of four items delivered puts the bar at 1/4 = 0.25 and moves the overall text to 1 of 4.
    model->handle(ImportEvent::overallProgress(1, 4, 0), false);
    EXPECT_EQ(model->overallText(), "1 of 4");
    EXPECT_EQ(model->phaseText(), "A.JPG") << "the count moving on keeps the phase text";
    ASSERT_TRUE(model->phaseFraction());
    EXPECT_DOUBLE_EQ(*model->phaseFraction(), 0.25) << "and moves the bar with it";

    // 4,000,000,000 bytes is past the 32-bit integer range, so the bar and the byte count must
    // handle sizes that large.
    const auto movie = makeAsset("B.MP4", group, 4'000'000'000);
    // Halfway through B, the bar is (1 + 0.5) / 4 = 0.375. Bytes so far are A's 1000 plus B's
    // 2,000,000,000, which is 2,000,001,000.
    model->handle(ImportEvent::downloading(movie, TransferProgress{2'000'000'000, 4'000'000'000}), false);
    EXPECT_EQ(model->phaseText(), "B.MP4");
    ASSERT_TRUE(model->phaseFraction());
    EXPECT_DOUBLE_EQ(*model->phaseFraction(), 0.375);
    EXPECT_EQ(model->progress().bytesSoFar(), 2'000'001'000);

    // Cancelling lets the gated connection give up, so the pass finishes and closes its session.
    model->cancel();
    ASSERT_TRUE(waitForStage(Case::finished));
    EXPECT_FALSE(sessionOpen(camera.id));
}

TEST_F(SyncFlowTest, ClosingTheWindowWhileConnectingLetsThePassGo) {
    const auto camera = addCamera("Studio", kThreeDays);
    camera.source->connectGate.close();
    model->setWindowOpen(true);
    model->beginSync(camera.id);
    ASSERT_TRUE(processEventsUntil([&] { return camera.source->connectGate.waiting() == 1; }));
    // Closing the window in connecting marks the pass to be abandoned once it stops. It then
    // returns to idle with an empty summary and no session.
    model->windowClosed();
    EXPECT_TRUE(model->abandonWhenStopped());
    ASSERT_TRUE(waitForStage(Case::idle));
    EXPECT_EQ(model->summary(), SyncFlowSummary());
    EXPECT_FALSE(sessionOpen(camera.id));
    EXPECT_TRUE(hasLog("INFO", "Sync window closed during connecting for Studio; stopping, nothing was written"));
    EXPECT_TRUE(hasLog("INFO", "Sync flow for Studio stopped at connecting after its window closed; let go"));
}

TEST_F(SyncFlowTest, ClosingTheWindowDuringTheImportKeepsTheSummaryForIt) {
    const auto camera = addCamera("Studio", kThreeDays);
    planUpToChoice(camera);
    // Holding a download keeps the pass in importing while the window closes.
    camera.card->holdDownload(2);
    model->confirm(ImportSelection::everything());
    ASSERT_TRUE(processEventsUntil([&] { return downloadHeld(*camera.card); }));
    // Once the import has begun, closing the window does not stop the run. The summary is kept for
    // the next time the window shows it.
    model->windowClosed();
    EXPECT_TRUE(hasLog("INFO", "Sync window closed during importing for Studio; the run carries on"));
    EXPECT_TRUE(model->stage().is(Case::importing));
    // Releasing the held download lets the run finish all six items.
    camera.card->releaseHeldDownload();
    ASSERT_TRUE(waitForStage(Case::finished));
    EXPECT_EQ(model->summary().imported, 6);
    EXPECT_TRUE(hasLog("NOTICE", "Sync flow import for Studio finished: 6 imported, 0 failed, 0 to check, 6000 bytes (window "
                                 "closed; summary kept for it)"));
}

TEST_F(SyncFlowTest, PlanReadyWithTheWindowClosedIsLetGo) {
    const auto camera = addCamera("Studio", kThreeDays);
    // With the window never opened, the plan is dropped when it is ready. The model returns to
    // idle and its session is released.
    model->beginSync(camera.id);  // the window never opened
    ASSERT_TRUE(processEventsUntil([&] { return hasLog("INFO", "Sync flow plan for Studio is ready but the window is closed; letting it go"); }));
    EXPECT_TRUE(model->stage().is(Case::idle));
    ASSERT_TRUE(waitForReleases());
    EXPECT_FALSE(sessionOpen(camera.id));
}

TEST_F(SyncFlowTest, PowerOffAfterTheImportIsPartOfTheSummary) {
    SyncSettings settings;
    settings.powerOffAfterImport = true;
    // One day with one item keeps this pass short. The camera's settings ask for it to be powered
    // off after the import.
    const auto camera = addCamera("Studio", {DayKey{2025, 3, 1}}, 1, settings);
    planUpToChoice(camera);
    model->confirm(ImportSelection::everything());
    ASSERT_TRUE(waitForStage(Case::finished));
    // The summary reports the power-off, and the card confirms it was turned off.
    EXPECT_EQ(model->summary().cameraPowerOff, CameraPowerOff::turnedOff());
    EXPECT_TRUE(camera.card->isPoweredOff());

    // A camera with default settings gets no power-off entry, so the earlier pass's value is not
    // carried over into this summary.
    const auto other = addCamera("Other", {DayKey{2025, 3, 1}}, 1);
    planUpToChoice(other);
    model->confirm(ImportSelection::everything());
    ASSERT_TRUE(waitForStage(Case::finished));
    EXPECT_EQ(model->summary().cameraPowerOff, std::nullopt);
}

}  // namespace
}  // namespace tavo::testing
