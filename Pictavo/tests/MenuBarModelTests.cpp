// First: the log capture declares a function named like a Qt keyword.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/Models/MenuBarModel.hpp"
#include "Pictavo/Models/MenuBarPanelState.hpp"
#include "TavoService/DestinationStore.hpp"

#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoService/SyncEngineError.hpp"
#include "Pictavo/tests/MenuBarTestSupport.hpp"

#include <QSignalSpy>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo {
namespace {

using testing::drainEvents;
using testing::EngineFixture;
using testing::makeAsset;
using testing::makeDayGroup;
using testing::processEventsUntil;
using Outcome = MenuBarModel::SyncRequestOutcome;

// Turns whole seconds since 1970 into a Date; small values like at(1) serve only as distinct
// timestamps.
Date at(std::int64_t seconds) { return dateFromSecondsSince1970(static_cast<double>(seconds)); }

// Fixed endpoint and last-seen time make two presences with the same state compare equal. That
// lets WritesOnlyRealChanges send the same observation twice.
CameraPresence presenceOf(PresenceState state) {
    CameraPresence presence;
    presence.state = state;
    presence.endpoint = CameraEndpoint::network("192.0.2.10", 22);
    presence.lastSeenAt = at(1'700'000'000);
    return presence;
}

SyncJob jobOf(const UUID& cameraID, SyncJob::Kind kind = SyncJob::Kind::sync) { return SyncJob::make(cameraID, kind, at(1)); }

class MenuBarModelTest : public ::testing::Test {
protected:
    // A defaults file named with a fresh UUID means each test starts with nothing saved, which
    // SavedPreferenceIsOnUnlessSavedOff depends on.
    void SetUp() override {
        defaults = std::make_shared<UserDefaults>(testing::testHome() / ("menubar-" + UUID::random().uuidString() + ".json"));
    }

    // Registers the cameras, then builds the model over the fixture's engine.
    void makeModel(const std::vector<std::string>& names) {
        // Cameras are registered before the model is built, because the model has its rows as soon
        // as it is constructed. sources keeps registration order, so sources[0] belongs to row 0.
        for (const auto& name : names) sources.push_back(testing::registerDistinctCamera(fixture, name));
        model = std::make_unique<MenuBarModel>(*fixture.engine, defaults);
    }

    // at() throws on a bad index instead of reading past the rows.
    UUID idOf(std::size_t index) const { return model->rows().at(index).id; }
    const MenuBarModel::CameraRow& rowAt(std::size_t index) const { return model->rows().at(index); }

    // Marks the camera as having imported to the current destination.
    void markImported(const UUID& id) {
        // Dereferences the lookup, so the id must still be in the store. The scan state is keyed
        // by the camera's ledger key and the current destination's ledger key, which is what the
        // setup re-check reads as "first import set up".
        const auto camera = *fixture.store->camera(id);
        fixture.ledger->saveScanState(ScanState{camera.configuration.identity.ledgerKey(),
                                                fixture.engine->currentDestination()->ledgerKey(), std::nullopt, std::nullopt, {}});
    }

    // The outcome comes back through a callback after posted events. If the wait runs out, a "no
    // answer" failure is returned so the comparison fails readably instead of reading an empty
    // optional.
    Outcome requestSyncAndWait(const UUID& id) {
        std::optional<Outcome> outcome;
        model->requestSync(id, [&](Outcome o) { outcome = o; });
        EXPECT_TRUE(processEventsUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(Outcome::failed("no answer"));
    }

    // The model reports on only after the engine's event reaches it, hence the wait.
    void switchOn() {
        fixture.engine->setEnabled(true);
        ASSERT_TRUE(processEventsUntil([&] { return model->isEnabled(); }));
    }

    // The menu-bar lines logged by one operation.
    std::vector<testing::LogEntry> linesOf(const std::string& function) {
        std::vector<testing::LogEntry> lines;
        for (auto& e : logs.entries("menubar")) {
            if (e.function == function) lines.push_back(e);
        }
        return lines;
    }

    // Members are built in declaration order and destroyed in reverse. Capture starts before the
    // engine and model exist and ends after they are gone.
    testing::LogCapture logs;
    EngineFixture fixture;
    std::shared_ptr<UserDefaults> defaults;
    std::vector<std::shared_ptr<testing::FakeCameraSource>> sources;
    // Declared last so it is destroyed first, before the engine in fixture that it was built over.
    std::unique_ptr<MenuBarModel> model;
};

// ---- rows and camera list ---------------------------------------------------------

TEST_F(MenuBarModelTest, StartsWithOneDefaultRowPerCameraInStoreOrder) {
    // A fresh row has an empty presence, is neither connected nor syncing, and its setup state is
    // unknown until a check answers.
    makeModel({"Studio", "Field"});
    ASSERT_EQ(model->rows().size(), 2u);
    EXPECT_EQ(rowAt(0).name, "Studio");
    EXPECT_EQ(rowAt(1).name, "Field");
    EXPECT_EQ(rowAt(0).presence, CameraPresence{});
    EXPECT_FALSE(rowAt(0).isConnected);
    EXPECT_FALSE(rowAt(0).isSyncing);
    EXPECT_EQ(rowAt(0).needsSetup, std::nullopt);
    EXPECT_FALSE(model->isEnabled());
    EXPECT_TRUE(model->tallies().empty());
}

TEST_F(MenuBarModelTest, CameraListChangeKeepsRowStateRenamesAndDropsRemovedCameras) {
    makeModel({"Studio", "Field"});
    const UUID studio = idOf(0);
    const UUID field = idOf(1);
    // Row state is set before the store changes, to show that rows are matched by id and keep
    // their state across the list change.
    model->handle(EngineEvent::presence(studio, presenceOf(PresenceState::ready), true));
    model->handle(EngineEvent::syncStarted(studio));
    model->handle(EngineEvent::syncFinished(field, SyncSummary(at(5))));

    auto renamed = *fixture.store->camera(studio);
    renamed.configuration.displayName = "Studio Two";
    fixture.store->update(renamed);
    fixture.store->remove(field);
    // Store changes reach the model through events, so pump until both the rename and the removal
    // show.
    ASSERT_TRUE(processEventsUntil([&] { return model->rows().size() == 1 && rowAt(0).name == "Studio Two"; }));
    EXPECT_EQ(rowAt(0).presence.state, PresenceState::ready);
    EXPECT_TRUE(rowAt(0).isSyncing);
    // The progress set by syncStarted survives the list change too.
    EXPECT_EQ(rowAt(0).progress, "Connecting\u2026");
    EXPECT_TRUE(logs.contains("menubar", "DEBUG", "Camera list changed: 1 rows"));

    // The removed camera's sync end touches no row and is logged by its UUID.
    SyncSummary failed(at(5));
    failed.error = "The camera went away";
    // Field has no row any more, so its failure is logged by UUID and changes nothing.
    model->handle(EngineEvent::syncFinished(field, failed));
    EXPECT_TRUE(logs.contains("menubar", "ERROR", "Sync of " + field.uuidString() + " failed: The camera went away"));
}

// ---- events ----------------------------------------------------------------------------

TEST_F(MenuBarModelTest, SessionStatesSetConnectedOnlyForConnected) {
    makeModel({"Studio"});
    // The cases run one after another on the same row, so each checks a transition: reconnecting
    // after connected must clear the flag.
    const struct {
        ConnectionState state;
        bool connected;
    } cases[] = {
        {ConnectionState::connected, true},     {ConnectionState::reconnecting, false}, {ConnectionState::connected, true},
        {ConnectionState::disconnecting, false}, {ConnectionState::connecting, false},  {ConnectionState::disconnected, false},
    };
    for (const auto& c : cases) {
        model->handle(EngineEvent::session(idOf(0), c.state));
        EXPECT_EQ(rowAt(0).isConnected, c.connected) << static_cast<int>(c.state);
    }
}

// phaseText is static and needs no model. Counting uses "day" only for 1; 0 and 12 take "days". An
// unknown total shows as "?", and downloading shows the asset's file name. Events that give no
// text leave the row's current text alone.
TEST_F(MenuBarModelTest, PhaseTextOfEveryImportEvent) {
    const auto day = makeDayGroup(DayKey{2025, 3, 1});
    const auto asset = makeAsset("DSC0001.ARW", day);
    const struct {
        ImportEvent event;
        std::optional<std::string> text;
    } cases[] = {
        {ImportEvent::listingGroups(ListingProgress::started()), "Reading the camera's folders\u2026"},
        {ImportEvent::listingGroups(ListingProgress::groupsFound(1)), "Counting 1 day\u2026"},
        {ImportEvent::listingGroups(ListingProgress::groupsFound(0)), "Counting 0 days\u2026"},
        {ImportEvent::listingGroups(ListingProgress::groupsFound(12)), "Counting 12 days\u2026"},
        {ImportEvent::listingGroups(ListingProgress::groupCounted("2025-03-01", 2, 5)), "Counting 2025-03-01 (2 of 5)\u2026"},
        {ImportEvent::scanningGroup(day, 1, 3), "Looking at " + day.name + " (1 of 3)\u2026"},
        {ImportEvent::checkingItem(day, 4, 9), "Checking " + day.name + " (4 of 9)\u2026"},
        {ImportEvent::checkingItem(day, 4, std::nullopt), "Checking " + day.name + " (4 of ?)\u2026"},
        {ImportEvent::downloading(asset, std::nullopt), "DSC0001.ARW"},
        {ImportEvent::preparingDestination(), "Preparing\u2026"},
        {ImportEvent::poweringOffCamera(), "Turning off the camera\u2026"},
        {ImportEvent::overallProgress(1, 2, 0), std::nullopt},
        {ImportEvent::stoppedEarly(day), std::nullopt},
        {ImportEvent::cameraPowerOff(CameraPowerOff::turnedOff()), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(MenuBarModel::phaseText(c.event), c.text) << c.text.value_or("(none)");
}

TEST_F(MenuBarModelTest, ProgressFoldsIntoTheTallyAndTheRowThenJobAndSyncEndClearItInEitherOrder) {
    makeModel({"Studio"});
    const UUID id = idOf(0);
    const auto day = makeDayGroup(DayKey{2025, 3, 1});

    // Both orders run on the same model and row. Each round must leave everything cleared, or the
    // next round's checks would see leftovers.
    for (bool syncEndFirst : {false, true}) {
        SCOPED_TRACE(syncEndFirst ? "syncFinished first" : "jobFinished first");
        const auto job = jobOf(id);
        model->handle(EngineEvent::syncStarted(id));
        EXPECT_EQ(rowAt(0).progress, "Connecting\u2026");
        model->handle(EngineEvent::jobProgress(job, ImportEvent::scanningGroup(day, 1, 2)));
        EXPECT_EQ(rowAt(0).progress, "Looking at " + day.name + " (1 of 2)\u2026");
        EXPECT_EQ(rowAt(0).fraction, std::nullopt);

        // No phase text: the text stays, the counts move.
        model->handle(EngineEvent::jobProgress(job, ImportEvent::overallProgress(1, 4, 1)));
        EXPECT_EQ(rowAt(0).progress, "Looking at " + day.name + " (1 of 2)\u2026");
        EXPECT_EQ(rowAt(0).fraction, 0.25);
        EXPECT_EQ(rowAt(0).overall, "1 of 4 \u00B7 1 skipped");
        // Tallies are kept per job id, apart from the row.
        EXPECT_EQ(model->tallies().count(job.id), 1u);

        if (syncEndFirst) model->handle(EngineEvent::syncFinished(id, SyncSummary(at(9))));
        model->handle(EngineEvent::jobFinished(job, JobOutcome::finished()));
        // With the job over but the sync still running, the row keeps its text until syncFinished
        // arrives.
        if (!syncEndFirst) {
            // The sync still runs: its text stays until the sync ends.
            EXPECT_EQ(rowAt(0).progress, "Looking at " + day.name + " (1 of 2)\u2026");
            model->handle(EngineEvent::syncFinished(id, SyncSummary(at(9))));
        }
        EXPECT_FALSE(rowAt(0).isSyncing);
        EXPECT_EQ(rowAt(0).progress, std::nullopt);
        EXPECT_EQ(rowAt(0).fraction, std::nullopt);
        EXPECT_EQ(rowAt(0).overall, std::nullopt);
        EXPECT_TRUE(model->tallies().empty());
    }
}

// An import job has no syncStarted or syncFinished, so the job's own end must clear its text.
TEST_F(MenuBarModelTest, JobOfAnotherKindShowsProgressAndLosesItsTextWhenItEnds) {
    makeModel({"Studio"});
    const auto job = jobOf(idOf(0), SyncJob::Kind::import);
    model->handle(EngineEvent::jobProgress(job, ImportEvent::preparingDestination()));
    EXPECT_EQ(rowAt(0).progress, "Preparing\u2026");
    model->handle(EngineEvent::jobFinished(job, JobOutcome::finished()));
    EXPECT_EQ(rowAt(0).progress, std::nullopt);
}

// The tally is kept even though no row shows it, and it goes when the job finishes.
TEST_F(MenuBarModelTest, ProgressOfACameraWithoutARowStillKeepsItsTally) {
    makeModel({"Studio"});
    const auto job = jobOf(UUID::random());
    model->handle(EngineEvent::jobProgress(job, ImportEvent::overallProgress(1, 3, 0)));
    EXPECT_EQ(model->tallies().count(job.id), 1u);
    EXPECT_EQ(rowAt(0).overall, std::nullopt);
    model->handle(EngineEvent::jobFinished(job, JobOutcome::finished()));
    EXPECT_TRUE(model->tallies().empty());
}

TEST_F(MenuBarModelTest, SyncEndSetsLastSyncAndClearsSetupOnlyWhenItSucceeded) {
    makeModel({"Studio"});
    const UUID id = idOf(0);
    SyncSummary failed(at(1));
    failed.error = "Link lost";
    SyncSummary cancelled(at(1));
    cancelled.wasCancelled = true;
    cancelled.imported = 3;
    SyncSummary finished(at(1));
    finished.finishedAt = at(2);
    finished.imported = 1500;
    finished.alreadyPresent = 2;
    finished.warnings = 1;
    finished.bytesTransferred = 123456789;

    // Same row, in this order: needsSetup becomes false only after a summary with no error that
    // was not cancelled, and a later failure does not undo it. The finished line reports imported,
    // already present, warnings, failures and bytes.
    const struct {
        SyncSummary summary;
        std::optional<bool> needsSetupAfter;
        std::string level;
        std::string line;
    } cases[] = {
        // In order: setup stays unknown until a sync succeeds, then a later
        // failure leaves it as it was.
        {failed, std::nullopt, "ERROR", "Sync of Studio failed: Link lost"},
        {cancelled, std::nullopt, "NOTICE", "Sync of Studio was cancelled after 3 imported"},
        {finished, false, "NOTICE",
         "Sync of Studio finished: 1500 imported, 2 already present, 1 warnings, 0 failures, 123456789 bytes"},
        {failed, false, "ERROR", "Sync of Studio failed: Link lost"},
    };
    for (const auto& c : cases) {
        model->handle(EngineEvent::syncStarted(id));
        model->handle(EngineEvent::syncFinished(id, c.summary));
        EXPECT_EQ(rowAt(0).lastSync, c.summary);
        EXPECT_EQ(rowAt(0).needsSetup, c.needsSetupAfter) << c.line;
        EXPECT_TRUE(logs.contains("menubar", c.level, c.line)) << logs.dump("menubar");
    }
}

// A status for an unknown camera is still logged, named by UUID instead of by name.
TEST_F(MenuBarModelTest, CameraStatusReplacesTheReadingAndIsLoggedAlsoWithoutARow) {
    makeModel({"Studio"});
    CameraStatus status;
    status.battery = CameraStatus::Battery{80, std::nullopt, std::nullopt, false, false};
    status.readAt = at(10);
    model->handle(EngineEvent::cameraStatus(idOf(0), status));
    EXPECT_EQ(rowAt(0).status, status);
    EXPECT_TRUE(logs.contains("menubar", "DEBUG", "Studio: " + status.description()));
    const UUID stranger = UUID::random();
    model->handle(EngineEvent::cameraStatus(stranger, status));
    EXPECT_TRUE(logs.contains("menubar", "DEBUG", stranger.uuidString() + ": " + status.description()));
}

TEST_F(MenuBarModelTest, EngineOffQuietensRowsKeepsLastSyncAndSetupAndSavesTheSwitch) {
    makeModel({"Studio"});
    const UUID id = idOf(0);
    model->handle(EngineEvent::enabledChanged(true));
    EXPECT_TRUE(model->isEnabled());
    // Each switch of the engine is saved to the defaults.
    EXPECT_TRUE(defaults->boolForKey(MenuBarModel::engineEnabledKey));
    model->handle(EngineEvent::presence(id, presenceOf(PresenceState::ready), true));
    model->handle(EngineEvent::session(id, ConnectionState::connected));
    // This successful sync sets needsSetup to false before the engine goes off.
    model->handle(EngineEvent::syncFinished(id, SyncSummary(at(3))));
    model->handle(EngineEvent::syncStarted(id));
    model->handle(EngineEvent::jobProgress(jobOf(id), ImportEvent::overallProgress(1, 2, 0)));
    model->handle(EngineEvent::cameraStatus(id, CameraStatus{}));

    // Going off clears everything live: presence, connection, syncing, progress, status and
    // tallies. What was learned stays: the last sync and the setup state.
    model->handle(EngineEvent::enabledChanged(false));
    EXPECT_FALSE(model->isEnabled());
    EXPECT_EQ(defaults->object(MenuBarModel::engineEnabledKey), nlohmann::json(false));
    EXPECT_EQ(rowAt(0).presence, CameraPresence{});
    EXPECT_FALSE(rowAt(0).isConnected);
    EXPECT_FALSE(rowAt(0).isSyncing);
    EXPECT_EQ(rowAt(0).progress, std::nullopt);
    EXPECT_EQ(rowAt(0).fraction, std::nullopt);
    EXPECT_EQ(rowAt(0).status, std::nullopt);
    EXPECT_EQ(rowAt(0).lastSync, SyncSummary(at(3)));
    EXPECT_EQ(rowAt(0).needsSetup, false);
    EXPECT_TRUE(model->tallies().empty());
    EXPECT_TRUE(logs.contains("menubar", "NOTICE", "Engine is now off; preference saved"));
}

TEST_F(MenuBarModelTest, WritesOnlyRealChanges) {
    makeModel({"Studio", "Field"});
    const UUID id = idOf(0);
    // Counts changed emissions, so each check tells whether a handler wrote anything.
    QSignalSpy spy(model.get(), &MenuBarModel::changed);
    model->handle(EngineEvent::presence(id, presenceOf(PresenceState::ready), true));
    EXPECT_EQ(spy.count(), 1);
    // The same observation again, a session state that changes nothing, an
    // event for no row, events that never touch rows, the same network flag.
    model->handle(EngineEvent::presence(id, presenceOf(PresenceState::ready), false));
    model->handle(EngineEvent::session(id, ConnectionState::disconnected));
    model->handle(EngineEvent::presence(UUID::random(), presenceOf(PresenceState::ready), true));
    model->handle(EngineEvent::jobQueued(jobOf(id)));
    model->handle(EngineEvent::jobStarted(jobOf(id)));
    model->handle(EngineEvent::enabledChanged(false));
    model->setLocalNetworkDenied(false);
    model->handle(EngineEvent::camerasChanged());
    // enabledChanged(false) still resets the ready row's presence even though the model was never
    // on, and that is the only second emission.
    EXPECT_EQ(spy.count(), 2);  // only the engine going off quietened the ready row
    const auto job = jobOf(id);
    // Sending identical progress a second time must not emit again.
    model->handle(EngineEvent::jobProgress(job, ImportEvent::overallProgress(1, 4, 0)));
    const int afterFirst = spy.count();
    model->handle(EngineEvent::jobProgress(job, ImportEvent::overallProgress(1, 4, 0)));
    EXPECT_EQ(spy.count(), afterFirst);
}

// ---- derived values ------------------------------------------------------------------

TEST_F(MenuBarModelTest, StatusLineTintAndGlyphFollowTheFirstMatchingRule) {
    using S = PresenceState;
    using G = MenuBarModel::StatusGlyph;
    // Each case gets its own engine and model, so no state carries between cases. The first rule
    // that matches wins: off over no rows, denied local network over syncing, syncing over ready,
    // ready over on the network, on the network over watching.
    const struct {
        std::string label;
        bool enabled;
        std::vector<S> states;
        // The syncing index picks the row that gets syncStarted, and the line names that camera:
        // index 2 gives "Syncing C…".
        int syncing;  // index of a syncing row, or -1
        bool localNetworkDenied;
        std::string line;
        MenuBarColor tint;
        G glyph;
    } cases[] = {
        {"off", false, {S::ready}, 0, true, "Off", MenuBarColor::secondary, G::off},
        {"no rows", true, {}, -1, true, "No cameras set up", MenuBarColor::primary, G::watching},
        {"network denied while syncing", true, {S::ready, S::ready}, 1, true, "Local network access is off", MenuBarColor::blue,
         G::syncing},
        {"syncing", true, {S::onNetwork, S::ready, S::ready}, 2, false, "Syncing C\u2026", MenuBarColor::blue, G::syncing},
        {"one watching", true, {S::notSeen}, -1, false, "Watching for A", MenuBarColor::primary, G::watching},
        {"several watching", true, {S::notSeen, S::unknown, S::notSeen}, -1, false, "Watching for 3 cameras",
         MenuBarColor::primary, G::watching},
        {"one on the network", true, {S::notSeen, S::onNetwork}, -1, false, "Watching for 2 cameras", MenuBarColor::orange,
         G::onNetwork},
        {"one ready", true, {S::onNetwork, S::ready}, -1, false, "B is ready", MenuBarColor::green, G::ready},
        {"two of three ready", true, {S::ready, S::notSeen, S::ready}, -1, false, "2 cameras ready", MenuBarColor::green, G::ready},
    };
    const std::vector<std::string> names = {"A", "B", "C"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EngineFixture local;
        // Names come from A, B, C in order, so a case may have at most three states.
        for (std::size_t i = 0; i < c.states.size(); ++i) testing::registerDistinctCamera(local, names[i]);
        MenuBarModel m(*local.engine, defaults);
        m.handle(EngineEvent::enabledChanged(c.enabled));
        m.setLocalNetworkDenied(c.localNetworkDenied);
        for (std::size_t i = 0; i < c.states.size(); ++i) {
            m.handle(EngineEvent::presence(m.rows()[i].id, presenceOf(c.states[i]), true));
        }
        if (c.syncing >= 0) m.handle(EngineEvent::syncStarted(m.rows()[static_cast<std::size_t>(c.syncing)].id));
        EXPECT_EQ(m.statusLine(), c.line);
        EXPECT_EQ(m.statusTint(), c.tint);
        // Compares case names so a failure prints readable values.
        EXPECT_EQ(caseName(m.statusGlyph()), caseName(c.glyph));
        EXPECT_FALSE(m.glyph().isNull());
    }
}

// Off and watching share one icon with the same cache key, and it is a mask. On the network gives
// a coloured icon that is not a mask, and syncing gives yet another.
TEST_F(MenuBarModelTest, GlyphImagesAreTemplateWhenOffOrWatchingAndColouredOtherwise) {
    makeModel({"Studio"});
    const QIcon off = model->glyph();
    model->handle(EngineEvent::enabledChanged(true));
    const QIcon watching = model->glyph();
    EXPECT_TRUE(off.isMask());
    EXPECT_EQ(off.cacheKey(), watching.cacheKey());
    model->handle(EngineEvent::presence(idOf(0), presenceOf(PresenceState::onNetwork), true));
    const QIcon orange = model->glyph();
    EXPECT_FALSE(orange.isMask());
    EXPECT_NE(orange.cacheKey(), watching.cacheKey());
    model->handle(EngineEvent::syncStarted(idOf(0)));
    EXPECT_NE(model->glyph().cacheKey(), orange.cacheKey());
}

// ---- actions against the engine ---------------------------------------------------------

TEST_F(MenuBarModelTest, SavedPreferenceIsOnUnlessSavedOff) {
    // With nothing saved, the preference reads as on; only an explicit false turns it off.
    EXPECT_TRUE(MenuBarModel::savedPreference(*defaults));
    defaults->set(MenuBarModel::engineEnabledKey, false);
    EXPECT_FALSE(MenuBarModel::savedPreference(*defaults));
    defaults->set(MenuBarModel::engineEnabledKey, true);
    EXPECT_TRUE(MenuBarModel::savedPreference(*defaults));
}

TEST_F(MenuBarModelTest, ApplyPreferenceSwitchesOnWhenNothingWasSaved) {
    makeModel({"Studio"});
    // Nothing is saved here, so applying switches on and writes true back.
    model->applyPreference();
    ASSERT_TRUE(processEventsUntil([&] { return model->isEnabled(); }));
    EXPECT_TRUE(logs.contains("menubar", "INFO", "Applying the saved preference: switching on"));
    EXPECT_TRUE(defaults->boolForKey(MenuBarModel::engineEnabledKey));
}

TEST_F(MenuBarModelTest, ApplyPreferenceStaysOffWhenSavedOff) {
    makeModel({"Studio"});
    defaults->set(MenuBarModel::engineEnabledKey, false);
    model->applyPreference();
    // Drain so any queued switch-on would have landed before the engine is checked.
    drainEvents();
    EXPECT_FALSE(fixture.engine->isEnabled());
    EXPECT_TRUE(logs.contains("menubar", "INFO", "Not switching on: the saved preference is off"));
}

TEST_F(MenuBarModelTest, SwitchingFollowsTheEngineAndClearsTheNotice) {
    makeModel({"Studio"});
    // A refused request while off leaves its message as the notice.
    EXPECT_EQ(requestSyncAndWait(idOf(0)), Outcome::failed("Pictavo is off"));
    ASSERT_EQ(model->notice(), "Pictavo is off");
    model->setEnabled(true);
    // The notice clears at once, but isEnabled waits for the engine's event.
    EXPECT_EQ(model->notice(), std::nullopt);
    EXPECT_FALSE(model->isEnabled());  // not until the engine says so
    ASSERT_TRUE(processEventsUntil([&] { return model->isEnabled(); }));
    model->setEnabled(false);
    ASSERT_TRUE(processEventsUntil([&] { return !model->isEnabled(); }));
    EXPECT_TRUE(logs.contains("menubar", "INFO", "User switched Pictavo on"));
    EXPECT_TRUE(logs.contains("menubar", "INFO", "User switched Pictavo off"));
}

TEST_F(MenuBarModelTest, SyncRequestOutcomes) {
    makeModel({"Studio", "Field"});
    const UUID studio = idOf(0);
    const UUID field = idOf(1);

    // Off: the engine's refusal becomes the notice.
    EXPECT_EQ(requestSyncAndWait(studio), Outcome::failed("Pictavo is off"));
    EXPECT_EQ(model->notice(), "Pictavo is off");
    EXPECT_TRUE(logs.contains("menubar", "ERROR", "Sync of Studio could not start: Pictavo is off"));
    EXPECT_TRUE(logs.contains("menubar", "INFO", "User asked to sync Studio from the menu bar"));

    switchOn();
    // Never imported: the window sets it up; no notice.
    EXPECT_EQ(requestSyncAndWait(field), Outcome::needsFirstImport());
    EXPECT_EQ(model->notice(), std::nullopt);
    EXPECT_TRUE(logs.contains("menubar", "INFO", "Sync of Field needs its first import set up in the window"));

    // Imported before: the sync starts; a second request is refused while it runs.
    markImported(studio);
    const auto day = makeDayGroup(DayKey{2025, 3, 1}, 1);
    sources[0]->addGroup(day, {makeAsset("A.JPG", day)});
    // Holding the first download keeps the sync running, so the second request meets it in
    // progress.
    sources[0]->holdDownload(0);
    EXPECT_EQ(requestSyncAndWait(studio), Outcome::started());
    ASSERT_TRUE(processEventsUntil([&] { return rowAt(0).isSyncing; }));
    const Outcome second = requestSyncAndWait(studio);
    EXPECT_EQ(second.caseOf(), Outcome::Case::failed);
    EXPECT_EQ(second.message(), SyncEngineError::syncInProgress("Studio").errorDescription());
    EXPECT_EQ(model->notice(), second.message());

    // After cancelling, the held download is released so the sync can end and record its last
    // sync.
    model->cancelSync(studio);
    EXPECT_TRUE(logs.contains("menubar", "INFO", "User cancelled the sync of Studio from the menu bar"));
    sources[0]->releaseHeldDownload();
    ASSERT_TRUE(processEventsUntil([&] { return !rowAt(0).isSyncing && rowAt(0).lastSync.has_value(); }));
    EXPECT_EQ(rowAt(0).progress, std::nullopt);

    // An unknown camera is named by its UUID.
    const UUID stranger = UUID::random();
    // An unknown id is refused, and the log names it by UUID.
    EXPECT_EQ(requestSyncAndWait(stranger).caseOf(), Outcome::Case::failed);
    EXPECT_TRUE(logs.contains("menubar", "INFO", "User asked to sync " + stranger.uuidString() + " from the menu bar"));
}

TEST_F(MenuBarModelTest, SetupStatesFollowTheLedgerAfterSwitchingOnAndAfterADestinationChange) {
    makeModel({"Studio", "Field"});
    markImported(idOf(0));
    // Switching on starts a re-check that answers each row from the ledger.
    switchOn();  // enabledChanged(true) starts a re-check
    ASSERT_TRUE(processEventsUntil([&] { return rowAt(0).needsSetup.has_value() && rowAt(1).needsSetup.has_value(); }));
    EXPECT_EQ(rowAt(0).needsSetup, false);
    EXPECT_EQ(rowAt(1).needsSetup, true);
    EXPECT_TRUE(logs.contains("menubar", "DEBUG", "Studio: first import set up"));
    EXPECT_TRUE(logs.contains("menubar", "DEBUG", "Field: first import not yet set up"));

    // A destination change forgets the answers at once and asks again.
    model->handle(EngineEvent::destinationChanged());
    // The answers are cleared synchronously, before any events are pumped.
    EXPECT_EQ(rowAt(0).needsSetup, std::nullopt);
    EXPECT_EQ(rowAt(1).needsSetup, std::nullopt);
    EXPECT_TRUE(logs.contains("menubar", "DEBUG", "Destination changed; re-checking which cameras need setup"));
    ASSERT_TRUE(processEventsUntil([&] { return rowAt(0).needsSetup.has_value() && rowAt(1).needsSetup.has_value(); }));
    EXPECT_EQ(rowAt(0).needsSetup, false);
}

TEST_F(MenuBarModelTest, ACameraWhoseScanStateCannotBeReadKeepsItsValueAndTheOthersAreStillChecked) {
    makeModel({"Studio", "Field"});
    const UUID studio = idOf(0);
    // The camera leaves the store, but the model has not seen the change yet.
    model->handle(EngineEvent::syncFinished(studio, SyncSummary(at(1))));  // needsSetup false
    QSignalSpy spy(model.get(), &MenuBarModel::changed);
    // No events are pumped, so the model still has a row for Studio while its camera is gone from
    // the store. The refresh then cannot read Studio's scan state, logs a warning and goes on to
    // Field.
    fixture.store->remove(studio);
    bool done = false;
    model->refreshSetupStates([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(logs.entries("menubar", "WARNING").size() >= 1u) << logs.dump("menubar");
    EXPECT_TRUE(logs.contains("menubar", "DEBUG", "Field: first import not yet set up"));
}

TEST_F(MenuBarModelTest, CheckNowDoesNothingWhileOffAndAsksPresenceThenSetupWhenOn) {
    makeModel({"Studio"});
    // Clearing first keeps earlier lines from counting as checkNow output.
    logs.clear();
    model->checkNow();
    drainEvents();
    EXPECT_TRUE(linesOf("checkNow()").empty()) << logs.dump("menubar");

    switchOn();
    ASSERT_TRUE(processEventsUntil([&] { return rowAt(0).needsSetup.has_value(); }));
    // Marked only after the first answer, so the change to false can come only from checkNow's
    // re-check.
    markImported(idOf(0));
    model->checkNow();
    ASSERT_TRUE(processEventsUntil([&] { return rowAt(0).needsSetup == false; }));
    EXPECT_TRUE(logs.contains("menubar", "DEBUG", "Menu opened: asking presence to check every camera now"));
}


// Files that could not be used at start stay named in the panel. The
// destination's line follows its store: it goes once a destination is chosen,
// while the ledger's and the cameras' lines stay for the whole run.
TEST(MenuBarDamagedFilesTest, ThePanelNamesEachDamagedFileAndTheDestinationLineGoesOnceChosen) {
    testing::LogCapture logs;
    const auto folder = testing::testHome() / ("damaged-" + UUID::random().uuidString());
    std::filesystem::create_directories(folder);
    const auto file = folder / "destination.json";
    {
        std::ofstream out(file);
        // A lone "{" leaves the file as cut-off JSON; the store is built already marked damaged
        // with that reason.
        out << "{";
    }
    auto store = std::make_shared<DestinationStore>(file, DestinationStore::Damaged{"unexpected end of input"});
    EngineFixture fixture(nullptr, nullptr, nullptr, std::nullopt, {}, store);
    auto defaults = std::make_shared<UserDefaults>(folder / "defaults.json");
    MenuBarModel model(*fixture.engine, defaults);
    const DamagedFileNotice ledger{DamagedFileNotice::File::ledger, folder / "ledger.sqlite", "file is not a database"};
    // A destination entry from outside is ignored: the store decides.
    model.setDamagedFiles({ledger, DamagedFileNotice{DamagedFileNotice::File::destination, file, "old"}});

    auto state = MenuBarPanelState::make(model);
    // The ledger notice comes first and has no button. The destination notice comes second and
    // offers to choose the destination again.
    ASSERT_EQ(state.fileNotices.size(), 2u);
    EXPECT_NE(state.fileNotices[0].message.find((folder / "ledger.sqlite").string()), std::string::npos);
    EXPECT_EQ(state.fileNotices[0].button, std::nullopt);
    EXPECT_EQ(state.fileNotices[1].message, "The destination settings file " + file.string() +
                                                " is damaged. Nothing is imported until you choose the destination again.");
    EXPECT_EQ(state.fileNotices[1].button, MenuBarPanelState::NoticeButton::chooseDestination);
    EXPECT_TRUE(state.standaloneNotice.has_value()) << "the file notices stand beside the engine-off notice";

    // Choosing a destination clears the store's damage; the model sees it through events, so wait
    // until one notice is left.
    store->set(fixture.defaultDestination);
    ASSERT_TRUE(processEventsUntil([&] { return model.damagedFiles().size() == 1u; }));
    state = MenuBarPanelState::make(model);
    ASSERT_EQ(state.fileNotices.size(), 1u);
    EXPECT_EQ(model.damagedFiles()[0], ledger);
    std::error_code ignored;
    // The error_code overload keeps a failed cleanup from throwing.
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace
}  // namespace tavo
