/*
 * Drives the Sync window end to end in widget tests. A fixture builds the application models over
 * a test engine with a fake camera and puts a SyncFlowView in a top-level widget. Tests start
 * passes through SyncFlowModel, click buttons by object name, and run the event loop until the
 * model reaches a stage. Widgets are looked up by object name and visibility because a replaced
 * pane can stay hidden until it is deleted. The fake camera can hold a download at a gate, so a
 * test can inspect the importing stage before it releases the gate.
 */
#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/DestinationModel.hpp"
#include "Pictavo/Models/LiveRun.hpp"
#include "Pictavo/Models/RunDetailContent.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Models/SyncFlowModel.hpp"
#include "Pictavo/Views/DayChooser.hpp"
#include "Pictavo/Views/DayRow.hpp"
#include "Pictavo/Views/ObservedSyncPane.hpp"
#include "Pictavo/Views/StepStrip.hpp"
#include "Pictavo/Views/SymbolTile.hpp"
#include "Pictavo/Views/SyncFlowView.hpp"
#include "Pictavo/Views/SyncWindowFormat.hpp"
#include "Pictavo/Views/SyncWindowStyle.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using testing::processEventsUntil;
using testing::saveScreenshot;
using Case = SyncFlowStage::Case;

// The application's models over a real engine with a fake camera and
// destination, and the Sync window holding a SyncFlowView.
class SyncWindowTest : public ::testing::Test {
protected:
    // Every test runs with the engine switched on.
    SyncWindowTest() { fixture.engine->setEnabled(true); }

    ~SyncWindowTest() override {
        // The destructor body runs before any member is destroyed, so the view is gone and its
        // pending events, such as deferred deletions, have run while the models it points to still
        // exist.
        window.reset();
        testing::drainEvents();
    }

    // A camera with `days` capture days of `perDay` files each; the day folders
    // say how many files they hold, as a camera's do.
    std::shared_ptr<testing::FakeCameraSource> cameraWithCard(const std::string& name, int days, int perDay) {
        // Day d gets files named IMG_<d*100+i>.JPG. Two days of two files give IMG_100, IMG_101,
        // IMG_200 and IMG_201. The names stay distinct while perDay is at most 100.
        auto source = fixture.registerCamera(name);
        for (int d = 1; d <= days; ++d) {
            const auto group = testing::makeDayGroup(DayKey{2026, 2, d}, perDay);
            std::vector<CameraAsset> assets;
            for (int i = 0; i < perDay; ++i) {
                assets.push_back(testing::makeAsset("IMG_" + std::to_string(d * 100 + i) + ".JPG", group));
            }
            source->addGroup(group, assets);
        }
        return source;
    }
    // Looks up a camera by display name in the store. On a miss it marks the test failed but goes
    // on with a fresh random id, which matches no camera.
    UUID idOf(const std::string& name) {
        for (const auto& camera : fixture.store->cameras()) {
            if (camera.configuration.displayName == name) return camera.id();
        }
        ADD_FAILURE() << "no camera " << name;
        return UUID::random();
    }

    // Runs the main thread (the flow's steps go through it) until the camera
    // holds a download at its gate.
    static bool downloadHeld(testing::FakeCameraSource& source) {
        // The stop token is already stopped, so each poll returns at once instead of blocking the
        // main thread. A blocked main thread would starve the steps that must run there before the
        // download can reach the gate.
        return processEventsUntil([&] {
            std::stop_source now;
            now.request_stop();  // only look, never wait
            return source.waitUntilDownloadHeld(now.get_token());
        });
    }

    void openWindow() {
        // Each call builds a fresh window and view and destroys the previous window. The actions
        // count a close and close the real window, record each id the view asks to open, and
        // record "settings" for the settings action.
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new SyncFlowView(env, window.get());
        view->setWindowActions({[this] {
                                    ++closes;
                                    window->close();
                                },
                                [this](const std::string& id) { opened.push_back(id); },
                                [this] { opened.emplace_back("settings"); }});
        layout->addWidget(view);
        window->show();
    }
    bool waitForStage(Case c) {
        // Returns whether the stage was reached within processEventsUntil's limit. The drain
        // afterwards lets the view rebuild for that stage before the caller reads its widgets.
        const bool reached = processEventsUntil([&] { return flow.stage().is(c); });
        testing::drainEvents();
        return reached;
    }
    // The shown widget of that name (a replaced one may wait for its deletion, hidden).
    template <class T>
    T* shown(const char* name) {
        // Returns the first child with that object name that is visible relative to the window, or
        // null. A hidden leftover of a replaced pane is skipped.
        for (auto* w : view->findChildren<T*>(QString::fromLatin1(name))) {
            if (w->isVisibleTo(window.get())) return w;
        }
        return nullptr;
    }
    template <class T>
    T* shown() {
        // Without a name, returns the first visible child of the type, in findChildren's order.
        for (auto* w : view->findChildren<T*>()) {
            if (w->isVisibleTo(window.get())) return w;
        }
        return nullptr;
    }
    std::string tileTint() {
        auto* tile = shown<SymbolTile>();
        // A missing tile gives "<no tile>" rather than a crash, so the failed comparison shows
        // what was absent.
        return tile ? tile->tint().name().toStdString() : "<no tile>";
    }
    QPushButton* footerButton(const char* name) { return shown<QPushButton>(name); }
    std::string text(const char* name) {
        auto* label = shown<QLabel>(name);
        // A missing label yields "<missing name>" as its text, so a failed expectation names the
        // widget it lacked.
        return label ? label->text().toStdString() : "<missing " + std::string(name) + ">";
    }
    std::vector<std::string> footerTitles() {
        // Takes every button under the visible footer in child order and marks disabled ones with
        // " (disabled)". Without a visible footer the list is empty.
        std::vector<std::string> titles;
        auto* footer = shown<QWidget>("syncFooter");
        if (!footer) return titles;
        for (auto* b : footer->findChildren<QPushButton*>()) {
            titles.push_back(b->text().toStdString() + (b->isEnabled() ? "" : " (disabled)"));
        }
        return titles;
    }
    void click(const char* name) {
        auto* button = footerButton(name);
        // An ASSERT inside a void helper returns only from the helper, but it still marks the test
        // failed.
        ASSERT_NE(button, nullptr) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        testing::drainEvents();
    }

    // Initialisation follows declaration order: the models take the fixture's engine, and env
    // takes the models' addresses. So the fixture must stay first and env must come after all the
    // models.
    testing::EngineFixture fixture;
    ActivityModel activity{*fixture.engine, fixture.history};
    DestinationModel destination{*fixture.engine};
    SyncFlowModel flow{*fixture.engine};
    SettingsModel settings{*fixture.engine};
    ViewEnvironment env{nullptr, &settings, &activity, nullptr, nullptr, &destination, &flow};
    std::unique_ptr<QWidget> window;
    SyncFlowView* view = nullptr;
    int closes = 0;
    std::vector<std::string> opened;
};

TEST_F(SyncWindowTest, IdleWindowTellsTheModelItOpenedAndClosed) {
    // Opening the window alone marks it open in the flow model. Idle shows no step strip, a blue
    // tile and only a Close button.
    openWindow();
    EXPECT_TRUE(flow.isWindowOpen());
    EXPECT_EQ(text("headerSubtitle"), "Setup and current progress");
    EXPECT_EQ(text("idleTitle"), "No Sync in Progress");
    EXPECT_EQ(shown<StepStrip>(), nullptr);
    EXPECT_EQ(tileTint(), syncstyle::blue().name().toStdString());
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Close"}));
    EXPECT_EQ(window->windowTitle().toStdString(), "Sync");
    saveScreenshot(*window, "sync-window-idle");

    // Close goes through the window action, so it is counted once, and the flow learns that the
    // window closed.
    click("closeButton");
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(flow.isWindowOpen());
}

TEST_F(SyncWindowTest, UnknownCameraFailsWithoutASettingsAction) {
    openWindow();
    // A random id matches no configured camera. The pass fails with no settings action, though Try
    // Again is still offered.
    flow.beginSync(UUID::random());
    ASSERT_TRUE(waitForStage(Case::failed));
    EXPECT_EQ(text("failureMessage"), "This camera is no longer set up.");
    EXPECT_EQ(shown<QPushButton>("failureAction"), nullptr);
    // With no camera found, the subtitle names it plainly as "Camera".
    EXPECT_EQ(text("headerSubtitle"), "Camera  \u2192  " + flow.destinationName());
    EXPECT_EQ(tileTint(), syncstyle::red().name().toStdString());
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Close", "Try Again"}));
    saveScreenshot(*window, "sync-window-failed");
}

TEST_F(SyncWindowTest, GuidedPassFromConnectingThroughChoosingToTheSummary) {
    // Two days of two files make the 4 items counted below. holdDownload(1) holds the download
    // with index 1, the second one, so exactly one file is in before the gate.
    auto source = cameraWithCard("Kitchen", 2, 2);
    source->holdDownload(1);
    openWindow();
    flow.beginSync(idOf("Kitchen"));
    // The first step shows at once, before any answer came back.
    ASSERT_TRUE(flow.stage().is(Case::connecting));
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Cancel"}));
    EXPECT_EQ(text("phaseText"), "Checking where to save photos\u2026");
    saveScreenshot(*window, "sync-window-connecting");

    ASSERT_TRUE(waitForStage(Case::choosing));
    ASSERT_EQ(flow.days().size(), 2u);
    EXPECT_EQ(text("headerTitle"), "Set Up Syncing");
    EXPECT_EQ(text("headerSubtitle"), "Kitchen  \u2192  " + flow.destinationName());
    ASSERT_NE(shown<DayChooser>(), nullptr);
    EXPECT_EQ(text("selectionLine"), "4 of 4 items selected");
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Cancel", "Import 4 Items"}));
    saveScreenshot(*window, "sync-window-choosing");

    // Chosen days, all off: nothing is taken, yet the import may still go ahead.
    QTest::mouseClick(shown<QPushButton>("modeSegment2"), Qt::LeftButton);
    QTest::mouseClick(shown<QCheckBox>("allDays"), Qt::LeftButton);
    EXPECT_EQ(text("selectionLine"), "0 of 4 items selected");
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Cancel", "Import Nothing"}));
    QTest::mouseClick(shown<QCheckBox>("allDays"), Qt::LeftButton);

    click("confirmButton");
    // The first file is already in once the second download sits at the gate. The wait for
    // imported ≥ 1 lets the model catch up before the footer is read.
    ASSERT_TRUE(downloadHeld(*source));
    ASSERT_TRUE(processEventsUntil([&] { return flow.stage().is(Case::importing) && flow.progress().imported >= 1; }));
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Close Window", "Stop Import\u2026"}));
    // The count label can appear after the stage changes, so it is polled for separately.
    ASSERT_TRUE(processEventsUntil([&] { return shown<QLabel>("countLabel") != nullptr; }));
    saveScreenshot(*window, "sync-window-importing");

    // "Keep Importing" leaves the import alone.
    click("stopImportButton");
    // stopConfirmation is non-null while the question shows and null again once it is answered.
    ASSERT_NE(view->stopConfirmation(), nullptr);
    EXPECT_EQ(view->stopConfirmation()->text().toStdString(), "Stop this import?");
    QTest::mouseClick(view->stopConfirmation()->findChild<QPushButton*>("keepButton"), Qt::LeftButton);
    testing::drainEvents();
    EXPECT_EQ(view->stopConfirmation(), nullptr);
    EXPECT_TRUE(flow.stage().is(Case::importing));
    EXPECT_FALSE(flow.isCancelling());

    // Releasing the gate lets the other three files through, so the summary counts all 4.
    source->releaseHeldDownload();
    ASSERT_TRUE(waitForStage(Case::finished));
    ASSERT_TRUE(processEventsUntil([&] { return shown<QLabel>("headline") != nullptr; }));
    EXPECT_EQ(text("headline"), "4 items added to " + flow.destinationName());
    EXPECT_EQ(tileTint(), syncstyle::green().name().toStdString());
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Show Activity", "Done"}));
    saveScreenshot(*window, "sync-window-summary");

    // Show Activity asks the window to open "activity" without closing it. Done then closes it
    // once.
    click("showActivityButton");
    EXPECT_EQ(opened, (std::vector<std::string>{"activity"}));
    click("doneButton");
    EXPECT_EQ(closes, 1);
    // Closing at finished lets the pass go.
    EXPECT_TRUE(flow.stage().is(Case::idle));
}

// A large first file: while it arrives, the bar moves with its bytes, as the
// Activity window's does, yet stays within the share of that one file.
TEST_F(SyncWindowTest, BarCountsTheBytesOfTheFileInFlight) {
    // One day of four 400'000-byte video files.
    auto source = fixture.registerCamera("Garden");
    const auto group = testing::makeDayGroup(DayKey{2026, 2, 1}, 4);
    std::vector<CameraAsset> assets;
    for (int i = 1; i <= 4; ++i) assets.push_back(testing::makeAsset("C000" + std::to_string(i) + ".MP4", group, 400'000));
    source->addGroup(group, assets);
    // The gate holds download index 0, the first file, halfway through its bytes.
    source->holdDownload(0, testing::FakeCameraSource::HoldPoint::halfway);
    openWindow();
    flow.beginSync(idOf("Garden"));
    ASSERT_TRUE(waitForStage(Case::choosing));
    click("confirmButton");
    ASSERT_TRUE(downloadHeld(*source));
    // Waits until both the flow model and Activity's live run see bytes in flight, so both figures
    // describe the same held moment.
    ASSERT_TRUE(processEventsUntil([&] {
        return flow.stage().is(Case::importing) && flow.progress().inFlightBytes.value_or(0) > 0 &&
               !activity.liveRuns().empty() && activity.liveRuns().front()->progress().inFlightBytes.value_or(0) > 0;
    }));
    testing::drainEvents();

    auto* bar = shown<QProgressBar>("progressBar");
    ASSERT_NE(bar, nullptr);
    ASSERT_GT(bar->maximum(), 0) << "a known total draws a bar, not a spinner";
    // No file has finished yet, so the detail still reads "0 of 4". Half of one file out of four
    // is 0.5 / 4 = 0.125. Counting the whole first file would give 0.25, hence the upper bound.
    const double shownShare = static_cast<double>(bar->value()) / bar->maximum();
    EXPECT_EQ(text("progressDetail"), "0 of 4");
    // Half of the first of four files: an eighth, never the whole first file.
    EXPECT_NEAR(shownShare, 0.125, 0.01);
    EXPECT_LT(shownShare, 0.25);
    // The Activity window's fraction for the live run must match the bar to within 0.001.
    const auto activityShare = livePhaseLine(*activity.liveRuns().front()).fraction;
    ASSERT_TRUE(activityShare);
    EXPECT_NEAR(shownShare, *activityShare, 0.001) << "the Sync window and Activity show one figure";
    saveScreenshot(*window, "sync-window-file-in-flight");
    source->releaseHeldDownload();
    ASSERT_TRUE(waitForStage(Case::finished));
}

TEST_F(SyncWindowTest, ConfirmedStopEndsTheImportAsStopped) {
    // One day of three files, held at the second download.
    auto source = cameraWithCard("Porch", 1, 3);
    source->holdDownload(1);
    openWindow();
    flow.beginSync(idOf("Porch"));
    ASSERT_TRUE(waitForStage(Case::choosing));
    click("confirmButton");
    ASSERT_TRUE(downloadHeld(*source));
    ASSERT_TRUE(waitForStage(Case::importing));

    click("stopImportButton");
    ASSERT_NE(view->stopConfirmation(), nullptr);
    EXPECT_EQ(view->stopConfirmation()->informativeText().toStdString(),
              "What has already been added to " + flow.destinationName() +
                  " stays there, and the rest waits for the next sync. To leave the import running, close the window "
                  "instead.");
    // These checks come right after the click with no drain: the cancelling flag is set
    // synchronously while the stage is still importing. Stop is disabled so it cannot be asked
    // twice, and Close Window stays usable.
    QTest::mouseClick(view->stopConfirmation()->findChild<QPushButton*>("confirmStopButton"), Qt::LeftButton);
    // At once, before the step has noticed: the stop cannot be asked for twice.
    ASSERT_TRUE(flow.isCancelling());
    ASSERT_TRUE(flow.stage().is(Case::importing));
    EXPECT_FALSE(footerButton("stopImportButton")->isEnabled());
    EXPECT_TRUE(footerButton("closeWindowButton")->isEnabled());
    EXPECT_EQ(text("phaseText"), "Stopping\u2026");
    // The stopped pass ends at finished with wasCancelled set and an orange tile. rfind(prefix, 0)
    // == 0 checks that the headline starts with "Stopped after ".
    ASSERT_TRUE(waitForStage(Case::finished));
    EXPECT_TRUE(flow.summary().wasCancelled);
    EXPECT_EQ(tileTint(), syncstyle::orange().name().toStdString());
    EXPECT_EQ(text("headline").rfind("Stopped after ", 0), 0u) << text("headline");
}

TEST_F(SyncWindowTest, UntrustedCameraShowsItsFingerprint) {
    auto source = cameraWithCard("Garden", 1, 1);
    // The connect fails as untrustedHost carrying a key string. The flow moves to trustRequired
    // and the pane shows that string verbatim.
    source->failConnect(CameraSourceError::untrustedHost("SHA256:Zq9+presented/Key"));
    openWindow();
    flow.beginSync(idOf("Garden"));
    ASSERT_TRUE(waitForStage(Case::trustRequired));
    EXPECT_EQ(text("paneTitle"), "Verify Garden");
    EXPECT_EQ(text("fingerprint"), "SHA256:Zq9+presented/Key");
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Cancel", "Trust and Connect"}));
    // Escape backs out, Return trusts.
    EXPECT_EQ(footerButton("cancelButton")->shortcut(), QKeySequence(Qt::Key_Escape));
    EXPECT_EQ(footerButton("trustButton")->shortcut(), QKeySequence(Qt::Key_Return));
    EXPECT_TRUE(footerButton("trustButton")->isDefault());
    saveScreenshot(*window, "sync-window-trust");

    // Escape's "Cancel" closes the window and the pass is let go.
    click("cancelButton");
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(flow.stage().is(Case::idle));
}

TEST_F(SyncWindowTest, DayChoiceOutlivesAPassButNotTheWindow) {
    cameraWithCard("Kitchen", 2, 1);
    // A manual clock fixes "now", so the defaults computed by the view and by the test agree.
    auto clock = std::make_shared<ManualClock>(dateFromSecondsSince1970(1'773'000'000));
    openWindow();
    view->setClock(clock);
    const DaySelection defaults = view->selection();
    EXPECT_EQ(defaults, DaySelection::defaults(clock->now()));

    flow.beginSync(idOf("Kitchen"));
    ASSERT_TRUE(waitForStage(Case::choosing));
    // modeSegment1 followed by the last-30 preset puts the selection in fromDate mode.
    QTest::mouseClick(shown<QPushButton>("modeSegment1"), Qt::LeftButton);
    QTest::mouseClick(shown<QPushButton>("presetLast30"), Qt::LeftButton);
    ASSERT_EQ(view->selection().mode, DaySelection::Mode::fromDate);
    const DaySelection chosen = view->selection();

    // A new pass in the same open window finds the mode and date picked before.
    flow.abandon();
    ASSERT_TRUE(flow.stage().is(Case::idle));
    flow.beginSync(idOf("Kitchen"));
    ASSERT_TRUE(flow.stage().is(Case::connecting));
    ASSERT_TRUE(waitForStage(Case::choosing));
    EXPECT_EQ(view->selection().mode, chosen.mode);
    EXPECT_EQ(view->selection().fromDate, chosen.fromDate);
    // The import takes what the confirmed selection says: from the start of that day.
    EXPECT_EQ(view->selection().importSelection(), ImportSelection::from(Calendar::current().startOfDay(chosen.fromDate)));

    // Closing the window resets the selection to the defaults for the clock's now.
    window->close();
    EXPECT_EQ(view->selection(), DaySelection::defaults(clock->now()));
}

TEST_F(SyncWindowTest, MissingCredentialsOfferTheCameraSettings) {
    auto source = cameraWithCard("Attic", 1, 1);
    // A credentialsRequired failure makes the flow ask for camera settings, and the view offers a
    // button for it.
    source->failConnect(CameraSourceError::credentialsRequired("The camera needs a password."));
    openWindow();
    flow.beginSync(idOf("Attic"));
    ASSERT_TRUE(waitForStage(Case::failed));
    ASSERT_TRUE(flow.failureWantsCameraSettings());
    auto* action = shown<QPushButton>("failureAction");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text().toStdString(), "Open Camera Settings\u2026");
    // The failure happened while connecting: the first step is the failed one.
    auto* strip = shown<StepStrip>();
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->current(), 0u);
    EXPECT_TRUE(strip->failed());

    // The action selects this camera in the settings model and opens settings without closing the
    // Sync window.
    QTest::mouseClick(action, Qt::LeftButton);
    EXPECT_EQ(settings.selectedCameraID(), idOf("Attic"));
    EXPECT_EQ(opened, (std::vector<std::string>{"settings"}));
    EXPECT_EQ(closes, 0);  // the Sync window stays open
}

TEST_F(SyncWindowTest, DestinationRequiredWaitsForAReadyDestination) {
    cameraWithCard("Hall", 1, 1);
    // A notDetermined authorization stops the flow at destinationRequired.
    fixture.destination->setAuthorizationState(AuthorizationState::notDetermined());
    openWindow();
    flow.beginSync(idOf("Hall"));
    ASSERT_TRUE(waitForStage(Case::destinationRequired));
    EXPECT_EQ(text("paneTitle"), "Where should photos go?");
    EXPECT_EQ(text("headerSubtitle"), "Hall");
    // Continue is checked only after readiness leaves checking and unknown, so its disabled state
    // reflects a settled answer.
    ASSERT_TRUE(processEventsUntil([&] {
        return destination.readiness().caseOf() != DestinationModel::Readiness::Case::checking &&
               destination.readiness().caseOf() != DestinationModel::Readiness::Case::unknown;
    }));
    EXPECT_FALSE(footerButton("continueButton")->isEnabled());
    saveScreenshot(*window, "sync-window-destination");

    // After authorizing and refreshing, the button may be rebuilt, so each poll looks it up again.
    fixture.destination->setAuthorizationState(AuthorizationState::authorized());
    destination.refresh();
    ASSERT_TRUE(processEventsUntil([&] { return footerButton("continueButton") && footerButton("continueButton")->isEnabled(); }));
    click("continueButton");
    ASSERT_TRUE(waitForStage(Case::choosing));
}

TEST_F(SyncWindowTest, ReviewKeepsEverythingUntilADayIsLeftOut) {
    // A plain import of two one-file days runs first, so there is a run to review.
    auto source = cameraWithCard("Shed", 2, 1);
    openWindow();
    flow.beginSync(idOf("Shed"));
    ASSERT_TRUE(waitForStage(Case::choosing));
    click("confirmButton");
    ASSERT_TRUE(waitForStage(Case::finished));
    // Waits until Activity holds a recorded run, or until no live run is left.
    ASSERT_TRUE(processEventsUntil([&] { return !activity.runs().empty() || activity.liveRuns().empty(); }));
    const auto runID = flow.progress().runID;
    ASSERT_TRUE(runID.has_value());

    // Reviewing the finished run retitles the window "Review" and uses an orange tile. With
    // everything kept there is nothing to do, so the keep button is disabled.
    flow.beginReview(idOf("Shed"), *runID);
    ASSERT_TRUE(waitForStage(Case::reviewing));
    EXPECT_EQ(window->windowTitle().toStdString(), "Review");
    EXPECT_EQ(text("headerTitle"), "Review an Import");
    EXPECT_EQ(tileTint(), syncstyle::orange().name().toStdString());
    EXPECT_EQ(text("selectionLine"), "Keeping 2, removing 0");
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Cancel", "Keep Everything (disabled)"}));
    saveScreenshot(*window, "sync-window-reviewing");

    // In days mode, clicking the first day row leaves it out: 1 kept, 1 removed, and the footer
    // names the removal.
    QTest::mouseClick(shown<QPushButton>("modeSegment2"), Qt::LeftButton);
    auto rows = shown<DayChooser>()->findChildren<DayRow*>();
    ASSERT_EQ(rows.size(), 2);
    QTest::mouseClick(rows[0], Qt::LeftButton);
    EXPECT_EQ(text("selectionLine"), "Keeping 1, removing 1");
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Cancel", "Remove 1 Item"}));
}

TEST_F(SyncWindowTest, RunningSyncIsPickedUpOnlyByAnIdleWindow) {
    cameraWithCard("Kitchen", 1, 1);
    // Barn goes straight into the store without a fake source; its sync exists only as events fed
    // to Activity.
    fixture.store->add(ConfiguredCamera{testing::makeCameraConfiguration("Barn", "00:11:22:33:44:66"), SyncSettings{}, Date{}});
    // A sync that already runs when the window opens is followed at once.
    activity.handle(EngineEvent::syncStarted(idOf("Barn")));
    openWindow();
    ASSERT_NE(flow.observedRun(), nullptr);
    EXPECT_NE(shown<ObservedSyncPane>(), nullptr);
    // The only visible tile is the one inside the observed pane, so the window shows no header of
    // its own.
    EXPECT_EQ(shown<SymbolTile>(), shown<ObservedSyncPane>()->findChild<SymbolTile*>());
    // Closed while the run goes on, the window finds it again, ended, when it reopens.
    window->close();
    activity.handle(EngineEvent::syncFinished(idOf("Barn"), SyncSummary{}));
    ASSERT_TRUE(processEventsUntil([&] { return activity.liveRuns().empty(); }));
    openWindow();
    ASSERT_NE(flow.observedRun(), nullptr);
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Show Activity", "Done"}));
    // Done on an ended observed run lets it go.
    click("doneButton");
    ASSERT_EQ(flow.observedRun(), nullptr);

    // Busy with a pass of its own: a sync that starts meanwhile is left alone.
    openWindow();
    // The window's own pass is busy at failed. A sync that starts now is not followed, and the
    // stage stays failed.
    flow.beginSync(UUID::random());
    ASSERT_TRUE(waitForStage(Case::failed));
    activity.handle(EngineEvent::syncStarted(idOf("Barn")));
    testing::drainEvents();
    EXPECT_EQ(flow.observedRun(), nullptr);
    EXPECT_TRUE(flow.stage().is(Case::failed));

    // Back at idle, the window picks up the sync running meanwhile.
    flow.abandon();
    testing::drainEvents();
    ASSERT_NE(flow.observedRun(), nullptr);
    EXPECT_EQ(flow.observedRun()->cameraName(), "Barn");
    EXPECT_NE(shown<ObservedSyncPane>(), nullptr);
}

TEST_F(SyncWindowTest, IdleWindowFollowsASyncTheEngineStarts) {
    auto source = cameraWithCard("Loft", 1, 2);
    // A sync from the menu bar needs an earlier import to this destination.
    openWindow();
    flow.beginSync(idOf("Loft"));
    ASSERT_TRUE(waitForStage(Case::choosing));
    click("confirmButton");
    ASSERT_TRUE(waitForStage(Case::finished));
    click("doneButton");
    ASSERT_TRUE(flow.stage().is(Case::idle));
    // The flow closes the session it opened; a sync queued before that would be cancelled with it.
    ASSERT_TRUE(processEventsUntil([&] { return !flow.releaseTask() || flow.releaseTask()->isFinished(); }));

    // A new day with one new file. Holding the download whose index is the count so far holds that
    // new file.
    source->addGroup(testing::makeDayGroup(DayKey{2026, 3, 1}),
                     {testing::makeAsset("NEW_1.JPG", testing::makeDayGroup(DayKey{2026, 3, 1}))});
    source->holdDownload(source->downloadCount());
    // The same window and view are shown again without openWindow, so this window's earlier close
    // already counts as one.
    window->show();  // the window opens again, idle
    // The sync is started by the engine directly, not through the flow.
    fixture.engine->startSync(idOf("Loft"));
    ASSERT_TRUE(processEventsUntil([&] { return shown<ObservedSyncPane>() != nullptr; }));
    ASSERT_TRUE(downloadHeld(*source));
    // Only the observed pane shows: no header or footer of the window's own.
    EXPECT_TRUE(shown<ObservedSyncPane>()->isAncestorOf(shown<QWidget>("syncFooter")));
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Close Window", "Stop Sync\u2026"}));
    saveScreenshot(*window, "sync-window-observed");

    // Stopping goes through the observed pane's own confirmation, and the test waits until the run
    // has an outcome.
    click("stopSyncButton");
    auto* pane = shown<ObservedSyncPane>();
    ASSERT_NE(pane->stopConfirmation(), nullptr);
    EXPECT_EQ(pane->stopConfirmation()->text().toStdString(), "Stop this sync?");
    QTest::mouseClick(pane->stopConfirmation()->findChild<QPushButton*>("confirmStopButton"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return pane->run()->outcome().has_value(); }));
    ASSERT_TRUE(processEventsUntil([&] { return shown<QLabel>("headline") != nullptr; }));
    EXPECT_EQ(text("headline").rfind("Stopped after ", 0), 0u) << text("headline");
    EXPECT_EQ(footerTitles(), (std::vector<std::string>{"Show Activity", "Done"}));
    // Done closes the window a second time.
    click("doneButton");
    EXPECT_EQ(closes, 2);
    // The followed run had ended, so closing let the pass go.
    EXPECT_EQ(flow.observedRun(), nullptr);
}

// A followed sync can tell its end before its record comes; the record then
// gives the run its times, and the pane tells those.
TEST(ObservedSyncPaneTest, AnEndedRunIsDrawnAgainWhenItsRecordGivesItsTimes) {
    // The pane is built standalone, with no model, over a run that starts at Date{}.
    const ConfiguredCamera camera{testing::makeCameraConfiguration("Barn", "00:11:22:33:44:66"), SyncSettings{}, Date{}};
    auto run = std::make_shared<LiveRun>(camera, "Photos", RunRecord::Kind::sync, Date{});
    ObservedSyncPane pane(run, nullptr, {});
    pane.show();
    // True when any visible label in the pane has exactly this text.
    const auto shows = [&](const std::string& text) {
        for (auto* label : pane.findChildren<QLabel*>()) {
            if (label->isVisibleTo(&pane) && label->text().toStdString() == text) return true;
        }
        return false;
    };
    // The run ends 61 s after its start, so the pane reports 61 s.
    run->finish(RunRecord::Outcome::cancelled(), Date{std::chrono::seconds(61)});
    EXPECT_TRUE(shows(tookText(std::chrono::seconds(61))));

    RunRecord record("run-1", RunRecord::Kind::sync, camera.configuration.identity.ledgerKey(), "Barn", "test.destination|x",
                     "Photos", Date{std::chrono::seconds(20)}, Date{std::chrono::seconds(56)},
                     RunRecord::Outcome::cancelled());
    // The record's times, 20 s to 56 s, replace the run's: 36 s. The old 61 s text must be gone.
    run->finishAsRecorded(record);
    EXPECT_TRUE(shows(tookText(std::chrono::seconds(36))));
    EXPECT_FALSE(shows(tookText(std::chrono::seconds(61))));
}

}  // namespace
}  // namespace tavo
