// The engine end to end: the real import coordinator, the SQLite ledger and run
// history and the folder destination, over the scripted fake camera source.

#include "FolderDestination/FolderDestinationProvider.hpp"
#include "ImportPipeline/CancellationError.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "PhotosDestination/PhotosDestinationProvider.hpp"
#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"
#include "Platform/PhotoLibrary/tests/PhotoLibraryTestSupport.hpp"
#include "TavoService/SyncEngineError.hpp"
#include "TavoService/SyncEngineSupport.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

#include <fmt/format.h>

#include <fstream>

namespace tavo::testing {
namespace {

namespace fs = std::filesystem;
using C = EngineEvent::Case;

// Event cases left out when the tests compare event sequences; the tests do not pin how many of
// them occur.
const std::vector<C> kNoise = {C::jobProgress, C::presence, C::camerasChanged, C::destinationChanged, C::cameraStatus};

class EngineScenario : public ::testing::Test {
protected:
    LogCapture logs;
    // A fresh folder per test, named with a random UUID and removed in TearDown, so ledger and
    // library files never carry over between tests.
    fs::path dir = fs::temp_directory_path() / ("tavo-scenario-" + UUID::random().uuidString());
    std::shared_ptr<SQLiteImportLedger> ledger;
    std::shared_ptr<FolderDestinationProvider> folders = std::make_shared<FolderDestinationProvider>();
    std::unique_ptr<EngineFixture> fixture;
    std::unique_ptr<EventRecorder> recorder;
    SyncEngine* engine = nullptr;

    const DayKey day1{2025, 3, 1};
    const DayKey day2{2025, 3, 2};

    void SetUp() override {
        fs::create_directories(dir / "Library");
        // One SQLite ledger is passed twice to the fixture, so the run history that runs() reads
        // is the same store the import ledger writes.
        ledger = std::make_shared<SQLiteImportLedger>(dir / "ledger.sqlite");
        fixture = std::make_unique<EngineFixture>(ledger, ledger, folders, folders->configuration(dir / "Library"));
        engine = fixture->engine.get();
        // The recorder is built from the engine, so it has to be rebuilt whenever the fixture is.
        recorder = std::make_unique<EventRecorder>(*engine);
    }

    // Order matters: the recorder goes before the fixture whose engine it was built from, and the
    // fixture before the ledger. remove_all takes an error_code so a failed cleanup never fails
    // the test.
    void TearDown() override {
        recorder.reset();
        fixture.reset();
        ledger.reset();
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // A camera with `count` files on each of the given days.
    std::pair<UUID, std::shared_ptr<FakeCameraSource>> camera(const std::string& name, std::vector<DayKey> days,
                                                              std::size_t count = 2, SyncSettings settings = {}) {
        // registerCamera adds the camera to the fixture's store, which is why its id is read from
        // the store's last camera.
        auto source = fixture->registerCamera(name, settings);
        for (const auto& day : days) addDay(*source, day, count);
        source->setStatus(CameraStatus{CameraStatus::Battery{80, std::nullopt, std::nullopt, false, false}, Date{}});
        const auto id = fixture->store->cameras().back().id();
        return {id, source};
    }

    void addDay(FakeCameraSource& source, const DayKey& day, std::size_t count) {
        // Files are named from the month, the zero-padded day and a four-digit index. For example,
        // the third file of month 3, day 1 is D301_0002.JPG.
        const auto group = makeDayGroup(day, static_cast<std::int64_t>(count), Calendar::current());
        std::vector<CameraAsset> assets;
        for (std::size_t i = 0; i < count; ++i) {
            assets.push_back(makeAsset(fmt::format("D{}{:02}_{:04}.JPG", day.month, day.day, i), group, 1000));
        }
        source.addGroup(group, assets);
    }

    static ImportRunOptions everything() {
        ImportRunOptions options;
        options.selection = ImportSelection::everything();
        return options;
    }

    // Reads the stream to its end; the error it ended with, if any.
    static std::exception_ptr drain(AsyncStream<ImportEvent>& stream, std::vector<ImportEvent>* events = nullptr) {
        try {
            // next() returns empty at a clean end and throws if the run failed, so a clean end
            // yields nullptr.
            while (auto event = stream.next()) {
                if (events) events->push_back(std::move(*event));
            }
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // A complete import, after which a camera no longer needs setup. The function waits for
    // runRecorded before disconnecting, then for the disconnected session event, so that later
    // event slices start after this import.
    void firstImport(const UUID& id) {
        engine->connect(id);
        auto stream = engine->runImport(id, everything());
        ASSERT_EQ(drain(stream), nullptr);
        recorder->waitForCase(C::runRecorded);
        engine->disconnect(id);
        // Every event of the import has reached the recorder.
        recorder->waitFor([](const EngineEvent& e) {
            const auto* session = e.getIf<EngineEvent::Session>();
            return session && session->state == ConnectionState::disconnected;
        });
    }

    std::size_t filesInLibrary() {
        std::size_t count = 0;
        for (const auto& entry : fs::recursive_directory_iterator(dir / "Library")) {
            // Only names starting with 'D' are counted, which matches the names addDay gives.
            if (entry.is_regular_file() && entry.path().filename().string()[0] == 'D') ++count;
        }
        return count;
    }

    std::vector<RunRecord> runs() { return ledger->runs(100); }
};

TEST_F(EngineScenario, FirstImportThroughRunImport) {
    auto [id, source] = camera("Studio", {day1, day2});
    engine->setEnabled(true);
    engine->connect(id);
    auto stream = engine->runImport(id, everything());
    std::vector<ImportEvent> events;
    ASSERT_EQ(drain(stream, &events), nullptr);
    recorder->waitForCase(C::runRecorded);

    EXPECT_EQ(filesInLibrary(), 4u);
    EXPECT_EQ(events.back().caseOf(), ImportEvent::Case::finished);
    // With noise removed: the enable, two session events from the connect, the job's queue, start
    // and finish, then its recorded run.
    EXPECT_EQ(recorder->caseNames(kNoise),
              (std::vector<std::string>{"enabledChanged", "session", "session", "jobQueued", "jobStarted", "jobFinished",
                                        "runRecorded"}));
    const auto history = runs();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].kind, RunRecord::Kind::import);
    EXPECT_EQ(history[0].outcome, RunRecord::Outcome::finished());
    EXPECT_EQ(history[0].imported, 4);
    EXPECT_EQ(history[0].cameraName, "Studio");
    // The history row carries the same run ID as the ledger's last run for this camera and
    // destination, which is how a run is later reviewed or reverted.
    EXPECT_EQ(history[0].runID, ledger->lastRunID(history[0].cameraKey, history[0].destinationKey));
    EXPECT_TRUE(engine->cameraStatus(id).has_value());
    EXPECT_TRUE(engine->scanState(id).has_value());
}

// A destination file that could not be read is no choice: imports, syncs and
// reverts wait (the default folder gets nothing) until the user chooses, and
// then go where the user chose.
TEST_F(EngineScenario, ADamagedDestinationFileHoldsImportsUntilADestinationIsChosen) {
    const fs::path file = dir / "destination.json";
    {
        std::ofstream out(file);
        out << R"({"version": 1, "destination": {"kind": )";
    }
    auto damaged = std::make_shared<DestinationStore>(file, DestinationStore::Damaged{"unexpected end of input"});
    // The recorder was built from the old engine, so it is dropped before the fixture is rebuilt
    // around the damaged-mode store.
    recorder.reset();
    fixture = std::make_unique<EngineFixture>(ledger, ledger, folders, folders->configuration(dir / "Library"),
                                              SyncEngine::Tuning{}, damaged);
    engine = fixture->engine.get();
    recorder = std::make_unique<EventRecorder>(*engine);
    auto [id, source] = camera("Studio", {day1});
    engine->setEnabled(true);
    engine->connect(id);

    // Each refusal must be a SyncEngineError of case destinationNeedsChoice whose message names
    // the damaged file.
    const auto expectWaiting = [&](const std::exception_ptr& failure) {
        ASSERT_NE(failure, nullptr);
        try {
            std::rethrow_exception(failure);
        } catch (const SyncEngineError& error) {
            EXPECT_EQ(error.caseOf(), SyncEngineError::Case::destinationNeedsChoice);
            EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos) << error.what();
        } catch (const std::exception& other) {
            ADD_FAILURE() << "another refusal: " << other.what();
        }
    };
    // Four entry points are refused (a full import, a plan-only import, a sync and a revert), and
    // none leaves files or run history behind.
    auto refused = engine->runImport(id, everything());
    expectWaiting(drain(refused));
    ImportRunOptions plan = everything();
    plan.planOnly = true;
    auto refusedPlan = engine->runImport(id, plan);
    expectWaiting(drain(refusedPlan));
    expectWaiting([&]() -> std::exception_ptr {
        try {
            engine->startSync(id);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }());
    expectWaiting([&]() -> std::exception_ptr {
        try {
            engine->revert(id, "some-run", ImportSelection::everything());
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }());
    EXPECT_EQ(filesInLibrary(), 0u);
    EXPECT_TRUE(runs().empty());

    fs::create_directories(dir / "Chosen");
    // The choice is made through the same store object the engine was given. The next import goes
    // to the chosen folder rather than Library, and the damaged file is kept aside.
    damaged->set(folders->configuration(dir / "Chosen"));
    auto stream = engine->runImport(id, everything());
    ASSERT_EQ(drain(stream), nullptr);
    EXPECT_EQ(filesInLibrary(), 0u);
    std::size_t chosen = 0;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "Chosen")) chosen += entry.is_regular_file() ? 1 : 0;
    // Two files, from the camera's one day at the default count of two.
    EXPECT_EQ(chosen, 2u);
    EXPECT_TRUE(fs::exists(dir / "destination.json.damaged"));
}

TEST_F(EngineScenario, BackgroundSyncAndItsRefusals) {
    auto [id, source] = camera("Studio", {day1});
    EXPECT_THROW(engine->startSync(id), SyncEngineError);  // off
    engine->setEnabled(true);
    // Even with the engine enabled, a camera that has never imported is refused with
    // setupRequired.
    try {
        engine->startSync(id);
        FAIL() << "a camera that never imported was synced";
    } catch (const SyncEngineError& error) {
        EXPECT_EQ(error.caseOf(), SyncEngineError::Case::setupRequired);
        EXPECT_EQ(std::string(error.what()), "Studio needs its first import set up in the Pictavo window");
    }
    firstImport(id);
    addDay(*source, day2, 3);
    // downloadCount() downloads have already happened, so this holds the sync's first download and
    // keeps the sync running while a second start is tried.
    source->holdDownload(source->downloadCount());
    // Events before this index belong to the first import; only the later ones are checked below.
    const auto before = recorder->events().size();

    engine->startSync(id);
    try {
        engine->startSync(id);
        FAIL() << "two syncs of one camera";
    } catch (const SyncEngineError& error) {
        EXPECT_EQ(error.caseOf(), SyncEngineError::Case::syncInProgress);
    }
    ASSERT_TRUE(source->waitUntilDownloadHeld());
    EXPECT_TRUE(engine->hasActiveImports());
    source->releaseHeldDownload();
    recorder->waitForCase(C::syncFinished);
    // Two runRecorded events in total: the first import's and the sync's.
    recorder->waitForCase(C::runRecorded, 2);

    const auto summary = engine->lastSyncs().at(id);
    EXPECT_TRUE(summary.succeeded());
    EXPECT_EQ(summary.imported, 3);
    EXPECT_TRUE(summary.runID.has_value());
    EXPECT_EQ(filesInLibrary(), 5u);
    EXPECT_EQ(engine->session(id), nullptr);  // the sync opened it, so it closed it
    EXPECT_TRUE(engine->activeSyncs().empty());

    std::vector<std::string> names;
    const auto all = recorder->events();
    for (std::size_t i = before; i < all.size(); ++i) {
        if (std::find(kNoise.begin(), kNoise.end(), all[i].caseOf()) == kNoise.end()) names.emplace_back(caseName(all[i].caseOf()));
    }
    // The run may be recorded before or after the sync's end is published.
    ASSERT_GE(names.size(), 9u);
    // The first six events are fixed. syncFinished and runRecorded follow them in either order, so
    // only their counts are checked.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
              (std::vector<std::string>{"syncStarted", "session", "session", "jobQueued", "jobStarted", "jobFinished"}));
    EXPECT_EQ(std::count(names.begin(), names.end(), "syncFinished"), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), "runRecorded"), 1);
    const auto history = runs();
    ASSERT_EQ(history.size(), 2u);
    // runs() lists the newest first, so index 0 is the sync, carrying the summary's run ID.
    EXPECT_EQ(history[0].kind, RunRecord::Kind::sync);
    EXPECT_EQ(history[0].imported, 3);
    EXPECT_EQ(history[0].runID, *summary.runID);
}

TEST_F(EngineScenario, SyncWhoseConnectFailsRecordsASyncRun) {
    auto [id, source] = camera("Studio", {day1});
    engine->setEnabled(true);
    firstImport(id);
    // The next connect fails as unreachable. The sync ends with an error and no run ID in its
    // summary, yet a failed sync run is still recorded.
    source->failConnect(CameraSourceError::unreachable(CameraEndpoint::network("192.0.2.10"), "no route"));
    engine->startSync(id);
    recorder->waitForCase(C::syncFinished);

    const auto summary = engine->lastSyncs().at(id);
    EXPECT_FALSE(summary.wasCancelled);
    ASSERT_TRUE(summary.error.has_value());
    EXPECT_FALSE(summary.runID.has_value());
    const auto history = runs();
    ASSERT_EQ(history.size(), 2u);
    // rfind at position 0 checks for the "sync-" prefix of the run ID.
    EXPECT_EQ(history[0].runID.rfind("sync-", 0), 0u);
    EXPECT_EQ(history[0].kind, RunRecord::Kind::sync);
    EXPECT_EQ(history[0].outcome, RunRecord::Outcome::failed(*summary.error));
    EXPECT_EQ(history[0].imported, 0);
    EXPECT_TRUE(logs.contains("engine", "NOTICE", "Sync for Studio ended in " +
                                                      engine::elapsedText(summary.startedAt, *summary.finishedAt) +
                                                      ": failed: " + *summary.error + ", 0 imported before it stopped"));
}

TEST_F(EngineScenario, SyncCancelledDuringItsRunKeepsTheCountsReached) {
    auto [id, source] = camera("Studio", {day1}, 1);
    engine->setEnabled(true);
    firstImport(id);
    addDay(*source, day2, 4);
    // The first import made one download, so this hold lets two of the sync's downloads finish
    // first, which is why imported stays at most 2 below.
    source->holdDownload(source->downloadCount() + 2);
    engine->startSync(id);
    ASSERT_TRUE(source->waitUntilDownloadHeld());
    // The first file is in the library; the sync has been told so, whether
    // or not it has read it yet when the cancel comes.
    recorder->waitFor([](const EngineEvent& e) {
        const auto* progress = e.getIf<EngineEvent::JobProgress>();
        return progress && progress->job.kind == SyncJob::Kind::sync &&
               progress->event.getIf<ImportEvent::Delivered>() != nullptr;
    });
    engine->cancelSync(id);
    recorder->waitForCase(C::syncFinished);
    recorder->waitForCase(C::runRecorded, 2);

    const auto summary = engine->lastSyncs().at(id);
    EXPECT_TRUE(summary.wasCancelled);
    // At least the one delivery waited for above, and at most the two downloads made before the
    // hold.
    EXPECT_GE(summary.imported, 1);
    EXPECT_LE(summary.imported, 2);
    EXPECT_FALSE(summary.runID.has_value());
    EXPECT_TRUE(logs.contains("engine", "NOTICE", "Sync for Studio cancelled during its run"));
    EXPECT_TRUE(logs.contains("engine", "INFO", "Cancel requested for Studio's sync"));
    EXPECT_EQ(engine->session(id), nullptr);
    EXPECT_TRUE(engine->activeSyncs().empty());
    const auto history = runs();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].kind, RunRecord::Kind::sync);
    EXPECT_EQ(history[0].outcome, RunRecord::Outcome::cancelled());
    // The recorded count is at least the summary's and still within the two downloads.
    EXPECT_GE(history[0].imported, summary.imported);
    EXPECT_LE(history[0].imported, 2);
}

TEST_F(EngineScenario, CancelDuringARunRecordsItUnderItsLedgerRunAndLeavesTheCameraOn) {
    SyncSettings settings;
    settings.powerOffAfterImport = true;
    auto [id, source] = camera("Studio", {day1}, 4, settings);
    engine->setEnabled(true);
    engine->connect(id);
    // Holds after two of the four downloads, so the cancel lands mid-run.
    source->holdDownload(2);
    auto stream = engine->runImport(id, everything());
    ASSERT_TRUE(source->waitUntilDownloadHeld());
    // activeJob gives the job ID that cancelJob needs.
    const auto job = engine->activeJob();
    ASSERT_TRUE(job.has_value());
    engine->cancelJob(job->id);
    const auto error = drain(stream);
    ASSERT_NE(error, nullptr);
    // A cancel by the user ends the stream with CancellationError.
    EXPECT_THROW(std::rethrow_exception(error), CancellationError);
    recorder->waitForCase(C::runRecorded);

    const auto history = runs();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].outcome, RunRecord::Outcome::cancelled());
    // Two files came over before the held one; delivery may trail the download.
    EXPECT_GE(history[0].imported, 1);
    EXPECT_LE(history[0].imported, 2);
    // Reviewable: recorded under the run its ledger rows carry.
    EXPECT_EQ(history[0].runID, ledger->lastRunID(history[0].cameraKey, history[0].destinationKey));
    EXPECT_GE(engine->importedRecords(id, history[0].runID).size(), static_cast<std::size_t>(history[0].imported));
    // Although powerOffAfterImport is set, the cancelled run leaves the camera on and its session
    // open, and records no power-off.
    EXPECT_FALSE(source->isPoweredOff());
    EXPECT_NE(engine->session(id), nullptr);
    EXPECT_FALSE(history[0].cameraPowerOff.has_value());
    // Stopped by the user: neither the status read after a run nor the
    // power-off; the only status read is the one after connecting.
    const auto calls = source->calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "status"), 1);
}

TEST_F(EngineScenario, ReviewThenRevertRecordsARevertRun) {
    auto [id, source] = camera("Studio", {day1, day2}, 2);
    engine->setEnabled(true);
    firstImport(id);
    const auto imported = runs().at(0);
    ASSERT_EQ(engine->importedRecords(id, imported.runID).size(), 4u);

    // Reverts only day1 of the two-day run: its two files are removed and day2's two are kept.
    const auto report = engine->revert(id, imported.runID, ImportSelection::days({day1}));
    recorder->waitForCase(C::runRecorded, 2);
    EXPECT_EQ(report.kept.size(), 2u);
    EXPECT_EQ(report.removed.size(), 2u);
    EXPECT_EQ(filesInLibrary(), 2u);

    const auto history = runs();
    ASSERT_EQ(history.size(), 2u);
    const auto& revert = history[0];
    // The revert is its own run with a "revert-" ID, linked back to the import by relatedRunID. It
    // owns no ledger items, and the import's records drop to the two kept.
    EXPECT_EQ(revert.runID.rfind("revert-", 0), 0u);
    EXPECT_EQ(revert.kind, RunRecord::Kind::revert);
    EXPECT_EQ(revert.relatedRunID, imported.runID);
    EXPECT_EQ(revert.outcome, RunRecord::Outcome::finished());
    EXPECT_EQ(revert.kept, 2);
    EXPECT_EQ(revert.removed, 2);
    EXPECT_TRUE(ledger->items(revert.runID).empty());
    EXPECT_EQ(engine->importedRecords(id, imported.runID).size(), 2u);
}

TEST_F(EngineScenario, PowerOffAfterARunWhenTheSettingsAsk) {
    SyncSettings settings;
    settings.powerOffAfterImport = true;
    auto [id, source] = camera("Studio", {day1});
    engine->setEnabled(true);
    engine->connect(id);
    // camera() was called with default settings, so power-off is switched on only through this
    // store update.
    auto stored = *fixture->store->camera(id);
    stored.sync = settings;  // switched on while connected: read after the run
    fixture->store->update(stored);
    auto stream = engine->runImport(id, everything());
    std::vector<ImportEvent> events;
    ASSERT_EQ(drain(stream, &events), nullptr);
    recorder->waitForCase(C::runRecorded);

    ASSERT_GE(events.size(), 3u);
    // The stream ends with poweringOffCamera followed by the cameraPowerOff result.
    EXPECT_EQ(events[events.size() - 2].caseOf(), ImportEvent::Case::poweringOffCamera);
    EXPECT_EQ(events.back().caseOf(), ImportEvent::Case::cameraPowerOff);
    EXPECT_TRUE(source->isPoweredOff());
    EXPECT_EQ(engine->session(id), nullptr);
    const auto names = recorder->caseNames({C::presence, C::camerasChanged, C::cameraStatus});
    // Only the last six events are compared: progress, two session events, progress, then the
    // job's finish and its run record.
    const std::vector<std::string> tail(names.end() - 6, names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"jobProgress", "session", "session", "jobProgress", "jobFinished", "runRecorded"}));
    ASSERT_EQ(runs().size(), 1u);
    // The run history records the power-off outcome as well.
    EXPECT_EQ(runs()[0].cameraPowerOff, CameraPowerOff::turnedOff());
}

TEST_F(EngineScenario, CameraErrorsDuringARunEndTheJobAsTheyMean) {
    struct Case {
        std::string name;
        // Scripts the failure on the camera's one day of two files.
        std::function<void(FakeCameraSource&, const AssetGroup&, const std::vector<CameraAsset>&)> fail;
        RunRecord::Outcome::Case outcome;
        bool sessionStaysOpen;
    };
    // Each case scripts one failure. A camera-side cancel of the first listing ends as cancelled
    // with the session still open. A lost link while listing, or on the second download, ends as
    // failed with the session closed.
    const std::vector<Case> cases = {
        {"listing cancelled by the camera",
         [](FakeCameraSource& source, const AssetGroup& day, const std::vector<CameraAsset>&) {
             source.failAssetListing(day.id, 1, CameraSourceError::cancelled());
         },
         RunRecord::Outcome::Case::cancelled, true},
        {"link lost while listing",
         [](FakeCameraSource& source, const AssetGroup& day, const std::vector<CameraAsset>&) {
             source.failAssetListing(day.id, 1, CameraSourceError::notConnected());
         },
         RunRecord::Outcome::Case::failed, false},
        {"link lost during a delivery",
         [](FakeCameraSource& source, const AssetGroup&, const std::vector<CameraAsset>& assets) {
             source.failDownload(assets[1].id, CameraSourceError::notConnected());
         },
         RunRecord::Outcome::Case::failed, false},
    };
    engine->setEnabled(true);
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new camera with its own name and address, so the recorder wait and
        // runs().at(0) pick out this case's run.
        const std::string name = "Camera " + std::to_string(++n);
        auto configuration = makeCameraConfiguration(name, fmt::format("00:11:22:33:44:{:02}", n));
        fixture->store->add(ConfiguredCamera{configuration, {}, Date{}});
        auto source = std::make_shared<FakeCameraSource>(configuration);
        fixture->provider->provide(configuration.id, source);
        const auto group = makeDayGroup(day1, 2, Calendar::current());
        const std::vector<CameraAsset> assets = {makeAsset(name + "_A.JPG", group), makeAsset(name + "_B.JPG", group)};
        source->addGroup(group, assets);
        c.fail(*source, group, assets);

        engine->connect(configuration.id);
        auto stream = engine->runImport(configuration.id, everything());
        const auto error = drain(stream);
        ASSERT_NE(error, nullptr);
        // The stream's error follows the outcome: CancellationError for a cancelled run, the
        // camera's own CameraSourceError for a failed one.
        if (c.outcome == RunRecord::Outcome::Case::cancelled) {
            EXPECT_THROW(std::rethrow_exception(error), CancellationError);
        } else {
            EXPECT_THROW(std::rethrow_exception(error), CameraSourceError);
        }
        recorder->waitFor([&](const EngineEvent& e) {
            const auto* recorded = e.getIf<EngineEvent::RunRecorded>();
            return recorded && recorded->record.cameraName == name;
        });
        const auto run = runs().at(0);
        EXPECT_EQ(run.cameraName, name);
        EXPECT_EQ(run.outcome.caseOf(), c.outcome);
        if (c.outcome == RunRecord::Outcome::Case::failed) {
            // A failed run stores the camera error's text as its message.
            EXPECT_EQ(run.outcome.message(), std::string(CameraSourceError::notConnected().what()));
        }
        EXPECT_EQ(engine->session(configuration.id) != nullptr, c.sessionStaysOpen);
        EXPECT_FALSE(source->isPoweredOff());
        // Disconnects so the next case does not start with this camera's session still open.
        engine->disconnect(configuration.id);
    }
}

TEST_F(EngineScenario, CameraThatCannotBeTurnedOffRemotelyIsLeftOnAndSaysSo) {
    SyncSettings settings;
    settings.powerOffAfterImport = true;
    // Every capability but the remote power-off.
    auto source = fixture->registerCamera("Studio", settings, CameraSourceCapabilities(0x7D & ~0x20));
    addDay(*source, day1, 2);
    const auto id = fixture->store->cameras().back().id();
    engine->setEnabled(true);
    engine->connect(id);
    auto stream = engine->runImport(id, everything());
    std::vector<ImportEvent> events;
    ASSERT_EQ(drain(stream, &events), nullptr);
    recorder->waitForCase(C::runRecorded);

    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2].caseOf(), ImportEvent::Case::poweringOffCamera);
    const auto* powerOff = events.back().getIf<ImportEvent::CameraPowerOffResult>();
    ASSERT_NE(powerOff, nullptr);
    // The power-off step still runs and reports a failure with this text, while the run's own
    // outcome stays finished.
    const auto expected = CameraPowerOff::failed("this camera cannot be turned off remotely");
    EXPECT_EQ(powerOff->result, expected);
    EXPECT_TRUE(logs.contains("engine", "WARNING",
                              "Studio is set to turn off after a run, but its source cannot do that; leaving it on"));
    EXPECT_FALSE(source->isPoweredOff());
    EXPECT_EQ(engine->session(id), nullptr);  // the job's own session is still closed
    ASSERT_EQ(runs().size(), 1u);
    EXPECT_EQ(runs()[0].cameraPowerOff, expected);
    EXPECT_EQ(runs()[0].outcome, RunRecord::Outcome::finished());
}

TEST(EngineQuitScenario, QuitEndsWhileAnImportWaitsForThePhotoLibrarysAccessAnswer) {
    LogCapture logs;
    const fs::path dir = fs::temp_directory_path() / ("tavo-photos-quit-" + UUID::random().uuidString());
    fs::create_directories(dir);
    auto prompt = std::make_shared<ScriptedPrompt>();
    prompt->holdAnswers();  // nobody answers: no display, or the user is away
    auto library = std::make_shared<LocalPhotoLibrary>(dir / "Photos Library", prompt);
    auto photos = std::make_shared<PhotosDestinationProvider>(library);
    SyncEngine::Tuning tuning;
    // A clock that never moves: the quit has to end by cancelling, not by giving up.
    tuning.clock = std::make_shared<ManualClock>(Date{});
    {
        EngineFixture fixture(nullptr, nullptr, photos, PhotosDestinationProvider::sharedDefaultConfiguration(), tuning);
        SyncEngine& engine = *fixture.engine;
        EventRecorder recorder(engine);
        auto source = fixture.registerCamera("Studio");
        const auto day = makeDayGroup(DayKey{2025, 3, 1}, 1);
        source->addGroup(day, {makeAsset("A.JPG", day)});
        const auto id = fixture.store->cameras().back().id();
        engine.setEnabled(true);
        engine.connect(id);
        ImportRunOptions options;
        options.selection = ImportSelection::everything();
        auto stream = engine.runImport(id, options);
        // Waits until the library has asked for access, so the import is blocked on a prompt
        // nobody answers.
        prompt->waitUntilAsked();

        // prepareForTermination has to return while the prompt is still unanswered, leaving no
        // work running and no import active.
        engine.prepareForTermination();
        EXPECT_FALSE(engine.leftWorkRunning());
        EXPECT_FALSE(engine.hasActiveImports());
        try {
            // The stream must end in CancellationError; reaching the end normally means the import
            // was never cancelled.
            while (stream.next()) {
            }
            ADD_FAILURE() << "the import finished without access";
        } catch (const CancellationError&) {
        }
        recorder.waitForCase(C::runRecorded);
        const auto runs = fixture.history->runs(10);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_EQ(runs[0].outcome, RunRecord::Outcome::cancelled());
        // No ERROR line may start with "Teardown ended after ", so the quit ended by cancelling
        // rather than by giving up.
        for (const auto& entry : logs.entries("engine", "ERROR")) {
            EXPECT_NE(entry.message.rfind("Teardown ended after ", 0), 0u) << entry.message;
        }
    }
    // The question is still open in the library's thread until answered.
    prompt->release();
    library.reset();
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

TEST_F(EngineScenario, TeardownDuringARunCancelsItAndReleasesEachProviderOnce) {
    auto [id, source] = camera("Studio", {day1}, 3);
    engine->setEnabled(true);
    engine->connect(id);
    source->holdDownload(1);
    auto stream = engine->runImport(id, everything());
    ASSERT_TRUE(source->waitUntilDownloadHeld());

    // Two threads call prepareForTermination at once. Both must return, and the provider must
    // still be released exactly once.
    std::jthread second([this] { engine->prepareForTermination(); });
    engine->prepareForTermination();
    second.join();
    const auto error = drain(stream);
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), CancellationError);
    recorder->waitForCase(C::runRecorded);

    EXPECT_EQ(fixture->provider->releaseCount(), 1u);
    EXPECT_FALSE(engine->isEnabled());
    EXPECT_EQ(engine->session(id), nullptr);
    EXPECT_FALSE(engine->hasActiveImports());
    // After teardown the engine stays off; setEnabled(true) no longer turns it on.
    engine->setEnabled(true);
    EXPECT_FALSE(engine->isEnabled());
    const auto history = runs();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].outcome, RunRecord::Outcome::cancelled());
    EXPECT_LE(history[0].imported, 1);  // delivery may trail the one download that finished
    auto names = recorder->caseNames(kNoise);
    // Nine events: the six from enabling through the job's finish, then the run record and two
    // session events in either order, hence the sort.
    ASSERT_EQ(names.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 6),
              (std::vector<std::string>{"enabledChanged", "session", "session", "jobQueued", "jobStarted", "jobFinished"}));
    // The session closes while the cancelled run is recorded.
    std::vector<std::string> rest(names.begin() + 6, names.end());
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::string>{"runRecorded", "session", "session"}));
}

}  // namespace
}  // namespace tavo::testing
