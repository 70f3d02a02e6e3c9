// The engine's operations over fakes: sessions, locating, status reads,
// destinations, import jobs, syncs, reverts and the switch.

#include "ImportPipeline/CancellationError.hpp"
#include "TavoService/SyncEngineError.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"
#include "tests/support/LogCapture.hpp"

#include <future>

namespace tavo::testing {
namespace {

using C = EngineEvent::Case;

// A source whose connect waits until the test lets it through.
class GatedSource final : public CameraSource {
public:
    // The configuration is returned unchanged by configuration().
    explicit GatedSource(CameraConfiguration configuration) : configuration_(std::move(configuration)) {}

    // Lets a connect through, whether it is already waiting or not yet entered.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Returns once a connect has begun, so the test knows the engine is inside the camera call.
    void waitEntered() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    int disconnects() const {
        std::lock_guard lock(mutex_);
        return disconnects_;
    }

    CameraConfiguration configuration() const override { return configuration_; }
    CameraSourceCapabilities capabilities() const override { return CameraSourceCapabilities(0x01); }
    ConnectionState connectionState() const override { return ConnectionState::disconnected; }
    // Connects only when opened, even after a stop: a camera call that does
    // not look at its stop token.
    void ignoreStop() {
        std::lock_guard lock(mutex_);
        ignoresStop_ = true;
    }
    // Marks entry and waits until the gate is open or stop is requested. If stop ended the wait,
    // it throws cancelled the way a real source would.
    void connect(const CameraEndpoint&, std::stop_token stop) override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        // A default stop_token can never be stopped, so the wait then ends only on open.
        if (ignoresStop_) stop = {};
        changed_.wait(lock, stop, [this] { return open_; });
        if (!open_) throw CameraSourceError::cancelled();
    }
    // The count goes up before the hold, so disconnects() already reports a disconnect that is
    // still blocked.
    void disconnect() override {
        std::unique_lock lock(mutex_);
        ++disconnects_;
        changed_.wait(lock, [this] { return !holdDisconnect_; });
    }
    // While the hold is set, disconnect blocks, standing in for a session that does not close.
    void holdDisconnect(bool hold) {
        {
            std::lock_guard lock(mutex_);
            holdDisconnect_ = hold;
        }
        changed_.notify_all();
    }
    std::vector<AssetGroup> assetGroups(std::stop_token) override { return {}; }
    // The stream is finished at once, so listing assets yields nothing.
    AsyncStream<CameraAsset> assets(const AssetGroup&, AssetOrder) override {
        auto [stream, continuation] = AsyncStream<CameraAsset>::makeStream();
        continuation.finish();
        return std::move(stream);
    }
    std::filesystem::path download(const CameraAsset&, const std::filesystem::path&, const TransferProgressObserver&,
                                   std::stop_token) override {
        throw CameraSourceError::unsupportedOperation("downloads");
    }

private:
    const CameraConfiguration configuration_;
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool entered_ = false;
    bool open_ = false;
    bool holdDisconnect_ = false;
    bool ignoresStop_ = false;
    int disconnects_ = 0;
};

// A provider whose release of its resources waits until the test lets it go,
// as the camera SDK's does behind a call that never returns.
class StuckReleaseProvider final : public CameraSourceProvider {
public:
    CameraSourceKind kind() const override { return CameraSourceKind{"test.stuck"}; }
    std::string displayName() const override { return "Stuck cameras"; }
    std::string vendor() const override { return "Stuck"; }
    std::vector<std::string> supportedModels() const override { return {}; }
    std::vector<std::shared_ptr<CameraBrowser>> browsers() const override { return {}; }
    // This provider serves no camera; tests use it only for its blocking release.
    std::shared_ptr<CameraSource> makeSource(const CameraConfiguration&) override {
        throw std::runtime_error("no cameras here");
    }
    using CameraSourceProvider::displayName;
    // Blocks until letGo, however long teardown waits.
    void releaseResources() override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return released_; });
    }
    void letGo() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool released_ = false;
};

// Work that ignores its stop token until the test lets it go.
struct Unstoppable {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    // Marks entry, then blocks until letGo without ever looking at a stop token.
    void run() {
        std::unique_lock lock(mutex);
        entered = true;
        changed.notify_all();
        changed.wait(lock, [this] { return released; });
    }
    void waitEntered() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return entered; });
    }
    void letGo() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

// A run history that cannot store anything.
class BrokenHistory final : public RunHistory {
public:
    // record always throws, and every read is empty, so a run can never be stored.
    void record(const RunRecord&, const std::vector<RunItem>&) override { throw std::runtime_error("disk I/O error"); }
    std::vector<RunRecord> runs(std::int64_t) override { return {}; }
    std::optional<RunRecord> run(const std::string&) override { return std::nullopt; }
    std::vector<RunItem> items(const std::string&) override { return {}; }
};

class SyncEngineTest : public ::testing::Test {
protected:
    // Declared first, so it is built before the fixture and captures the engine's construction
    // lines, which ConstructionLogsItsParts depends on.
    LogCapture logs;
    std::unique_ptr<EngineFixture> fixture = std::make_unique<EngineFixture>();
    // A raw pointer into the fixture; rebuild must refresh it whenever the fixture changes.
    SyncEngine* engine = fixture->engine.get();
    std::unique_ptr<EventRecorder> recorder = std::make_unique<EventRecorder>(*engine);

    void rebuild(std::unique_ptr<EngineFixture> replacement) {
        // The recorder is attached to the old engine, so it goes first, before the fixture that
        // owns that engine is replaced.
        recorder.reset();
        fixture = std::move(replacement);
        engine = fixture->engine.get();
        recorder = std::make_unique<EventRecorder>(*engine);
    }

    // Looks cameras up by display name; throws logic_error if none matches.
    UUID idOf(const std::string& name) {
        for (const auto& camera : fixture->store->cameras()) {
            if (camera.configuration.displayName == name) return camera.id();
        }
        throw std::logic_error("no camera " + name);
    }

    bool hasLog(const std::string& level, const std::string& message) { return logs.contains("engine", level, message); }

    bool hasLogStarting(const std::string& level, const std::string& prefix) {
        for (const auto& entry : logs.entries("engine", level)) {
            // rfind with position 0 is a prefix test.
            if (entry.message.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

    // For lines written by a task after the event a test waits for.
    void waitForLogStarting(const std::string& level, const std::string& prefix) {
        while (!hasLogStarting(level, prefix)) std::this_thread::yield();
    }

    // Returns the case of a SyncEngineError. Any other exception propagates, and a call that does
    // not throw ends in logic_error, failing the test.
    static SyncEngineError::Case refusal(const std::function<void()>& call) {
        try {
            call();
        } catch (const SyncEngineError& error) {
            return error.caseOf();
        }
        throw std::logic_error("no refusal");
    }

    // Case names of the Session events in the order they were published.
    std::vector<std::string> sessionStates() {
        std::vector<std::string> states;
        for (const auto& event : recorder->events()) {
            if (const auto* s = event.getIf<EngineEvent::Session>()) states.emplace_back(caseName(s->state));
        }
        return states;
    }
};

TEST_F(SyncEngineTest, ConnectRefusals) {
    fixture->registerCamera("Studio");
    auto noAddress = makeCameraConfiguration("Attic", "00:11:22:33:44:66");
    // Without a last known endpoint, connect has no address to try.
    noAddress.lastKnownEndpoint.reset();
    fixture->store->add(ConfiguredCamera{noAddress, {}, Date{}});

    // While off, even a known camera is refused as disabled, so the off check comes before the
    // camera lookup.
    EXPECT_EQ(refusal([&] { engine->connect(idOf("Studio")); }), SyncEngineError::Case::disabled);
    EXPECT_TRUE(hasLog("WARNING", "Connect refused: the engine is off"));
    engine->setEnabled(true);
    EXPECT_EQ(refusal([&] { engine->connect(UUID::random()); }), SyncEngineError::Case::unknownCamera);
    EXPECT_EQ(refusal([&] { engine->connect(noAddress.id); }), SyncEngineError::Case::noEndpoint);
    EXPECT_TRUE(hasLog("WARNING", "Connect refused for Attic: no known address"));
    // No refusal publishes a session event.
    EXPECT_TRUE(sessionStates().empty());
}

TEST_F(SyncEngineTest, ConnectOpensOnceAndReusesTheSession) {
    auto source = fixture->registerCamera("Studio");
    source->setStatus(CameraStatus{std::nullopt, Date{}});
    engine->setEnabled(true);
    const auto id = idOf("Studio");
    // The second connect reuses the open session and returns the same source.
    const auto first = engine->connect(id);
    const auto second = engine->connect(id);
    EXPECT_EQ(first, second);
    // The status event arrives after connect returns; waiting for it ensures the session events
    // have also been published.
    recorder->waitForCase(C::cameraStatus);
    EXPECT_EQ(sessionStates(), (std::vector<std::string>{"connecting", "connected"}));
    EXPECT_TRUE(hasLogStarting("INFO", "Status of Studio after connecting in "));
    EXPECT_TRUE(engine->cameraStatus(id).has_value());
    EXPECT_TRUE(hasLog("DEBUG", "Connect for Studio: session already open, reusing it"));
}

TEST_F(SyncEngineTest, FailedConnectLeavesNoSession) {
    auto source = fixture->registerCamera("Studio");
    source->failConnect(CameraSourceError::authenticationFailed());
    engine->setEnabled(true);
    // The source's own error propagates unchanged, and no session is kept.
    EXPECT_THROW(engine->connect(idOf("Studio")), CameraSourceError);
    EXPECT_EQ(engine->session(idOf("Studio")), nullptr);
    recorder->waitForCase(C::session, 2);
    EXPECT_EQ(sessionStates(), (std::vector<std::string>{"connecting", "disconnected"}));
}

TEST_F(SyncEngineTest, DisconnectLeavesAnotherCallersConnectionAlone) {
    auto configuration = makeCameraConfiguration("Studio");
    fixture->store->add(ConfiguredCamera{configuration, {}, Date{}});
    auto gated = std::make_shared<GatedSource>(configuration);
    fixture->provider->provide(configuration.id, gated);
    engine->setEnabled(true);

    // Runs on another thread so it can park in the gate while the test acts.
    auto connecting = std::async(std::launch::async, [&] { return engine->connect(configuration.id); });
    gated->waitEntered();
    // A second connect during the first is refused, not queued.
    EXPECT_EQ(refusal([&] { engine->connect(configuration.id); }), SyncEngineError::Case::connectionInProgress);
    // Another caller's disconnect finds no open session and closes nothing.
    engine->disconnect(configuration.id);
    // The disconnect only logs; the first caller's connection is untouched.
    EXPECT_TRUE(hasLog("DEBUG", "Disconnect for Studio: no session open"));
    gated->open();
    EXPECT_EQ(connecting.get(), gated);
    // The connection that was still in progress is neither closed nor replaced.
    EXPECT_EQ(gated->disconnects(), 0);
    EXPECT_EQ(engine->session(configuration.id), gated);
    recorder->waitForCase(C::session, 2);
    EXPECT_EQ(sessionStates(), (std::vector<std::string>{"connecting", "connected"}));
}

TEST_F(SyncEngineTest, ConnectionWhoseCallerGaveUpClosesWhatItOpened) {
    auto configuration = makeCameraConfiguration("Studio");
    fixture->store->add(ConfiguredCamera{configuration, {}, Date{}});
    auto gated = std::make_shared<GatedSource>(configuration);
    // The connect completes after the caller gives up, forcing the engine to undo it.
    gated->ignoreStop();
    fixture->provider->provide(configuration.id, gated);
    engine->setEnabled(true);

    std::stop_source caller;
    auto connecting = std::async(std::launch::async, [&] { return engine->connect(configuration.id, caller.get_token()); });
    gated->waitEntered();
    // Stop comes first, then open, so the connection succeeds only after the caller has given up.
    // The engine disconnects exactly once and throws CancellationError.
    caller.request_stop();
    gated->open();
    EXPECT_THROW(connecting.get(), CancellationError);
    EXPECT_EQ(gated->disconnects(), 1);
    EXPECT_EQ(engine->session(configuration.id), nullptr);
    EXPECT_TRUE(hasLog("NOTICE", "Connected to Studio after its caller had given up; closing it again"));
    recorder->waitForCase(C::session, 2);
    EXPECT_EQ(sessionStates(), (std::vector<std::string>{"connecting", "disconnected"}));
}

TEST_F(SyncEngineTest, SyncWhoseConnectIsRefusedLeavesTheWindowsConnectionAlone) {
    auto configuration = makeCameraConfiguration("Studio");
    fixture->store->add(ConfiguredCamera{configuration, {}, Date{}});
    auto gated = std::make_shared<GatedSource>(configuration);
    fixture->provider->provide(configuration.id, gated);
    fixture->ledger->saveScanState(ScanState{configuration.identity.ledgerKey(), engine->currentDestination()->ledgerKey(),
                                             std::nullopt, std::nullopt, {}});
    engine->setEnabled(true);

    // The Sync window is connecting when the user presses Sync in the panel.
    auto window = std::async(std::launch::async, [&] { return engine->connect(configuration.id); });
    gated->waitEntered();
    // The sync's connect is refused because the window's connect is in progress, and the sync must
    // not close the session that connect will open.
    engine->startSync(configuration.id);
    recorder->waitForCase(C::syncFinished);
    const auto summary = engine->lastSyncs().at(configuration.id);
    // The summary records the exact text of the connectionInProgress error.
    EXPECT_EQ(summary.error, std::string(SyncEngineError::connectionInProgress("Studio").what()));
    EXPECT_TRUE(hasLog("DEBUG", "Sync for Studio got no session, so it closes none"));

    gated->open();
    EXPECT_EQ(window.get(), gated);
    EXPECT_EQ(engine->session(configuration.id), gated);
    EXPECT_EQ(gated->disconnects(), 0);
}

TEST_F(SyncEngineTest, ConnectWaitsForAStatusProbeAndStartsOver) {
    auto configuration = makeCameraConfiguration("Studio");
    fixture->store->add(ConfiguredCamera{configuration, {}, Date{}});
    auto gated = std::make_shared<GatedSource>(configuration);
    fixture->provider->provide(configuration.id, gated);
    engine->setEnabled(true);
    // The appearance starts a status probe, which parks in the gate and holds the camera.
    engine->cameraAppeared(configuration.id, CameraEndpoint::network("192.0.2.60"));
    gated->waitEntered();

    auto connecting = std::async(std::launch::async, [&] { return engine->connect(configuration.id); });
    // The wait ensures connect is already waiting behind the probe before the gate opens;
    // otherwise the probe could finish first.
    waitForLogStarting("INFO", "Connect for Studio: a status probe holds the camera; waiting for it to finish");
    gated->open();
    EXPECT_EQ(connecting.get(), gated);
    EXPECT_TRUE(hasLogStarting("INFO", "Status probe of Studio done in "));
    // The one disconnect is the probe closing its own short session. The session events come only
    // from connect, so the probe publishes none.
    EXPECT_EQ(gated->disconnects(), 1);
    recorder->waitForCase(C::session, 2);
    EXPECT_EQ(sessionStates(), (std::vector<std::string>{"connecting", "connected"}));
}

TEST_F(SyncEngineTest, LedgerQueriesForTheCurrentDestination) {
    fixture->registerCamera("Studio");
    const auto id = idOf("Studio");
    const auto cameraKey = fixture->store->camera(id)->configuration.identity.ledgerKey();
    const auto destinationKey = engine->currentDestination()->ledgerKey();
    EXPECT_EQ(engine->scanState(id), std::nullopt);
    // Each query names the camera key and the current destination key in its log line.
    EXPECT_TRUE(hasLog("DEBUG", "Scan state for " + cameraKey + " to " + destinationKey + ": none, never imported"));
    EXPECT_EQ(engine->lastRunID(id), std::nullopt);
    EXPECT_TRUE(hasLog("DEBUG", "Last run for " + cameraKey + " to " + destinationKey + ": none"));
    EXPECT_TRUE(engine->records(id).empty());
    EXPECT_TRUE(hasLog("DEBUG", "Ledger holds 0 record(s) for " + cameraKey + " to " + destinationKey));
    const UUID removed = UUID::random();
    // Every query, and revert as well, refuses an id that is not in the store.
    EXPECT_EQ(refusal([&] { engine->scanState(removed); }), SyncEngineError::Case::unknownCamera);
    EXPECT_EQ(refusal([&] { engine->lastRunID(removed); }), SyncEngineError::Case::unknownCamera);
    EXPECT_EQ(refusal([&] { engine->records(removed); }), SyncEngineError::Case::unknownCamera);
    EXPECT_EQ(refusal([&] { engine->revert(removed, "RUN", ImportSelection::everything()); }),
              SyncEngineError::Case::unknownCamera);
    EXPECT_TRUE(hasLog("WARNING", "No camera with id " + removed.uuidString() + " in the store"));
}

TEST_F(SyncEngineTest, ConstructionLogsItsParts) {
    // The fixture has no cameras yet, and no destination has been chosen, so the built-in default
    // is reported.
    EXPECT_TRUE(hasLog("INFO", "Engine built: 0 camera(s), providers Testa test cameras, destination kinds test.destination, "
                               "destination not chosen (built-in default), default Test Destination, staging at " +
                                   (fixture->root / "Staging").string()));
    EXPECT_FALSE(engine->isEnabled());
    // A new engine starts off, with its presence monitor stopped.
    EXPECT_FALSE(engine->presence().isRunning());
}

TEST_F(SyncEngineTest, LocateRemembersOnlyANewAddress) {
    fixture->registerCamera("Studio");
    const auto id = idOf("Studio");
    const auto mac = *fixture->store->camera(id)->configuration.identity.hardwareID.macAddressValue();
    // locate is refused while the engine is off.
    EXPECT_EQ(refusal([&] { engine->locate(id); }), SyncEngineError::Case::disabled);
    engine->setEnabled(true);

    // Returns nullopt while the locator knows nothing about the MAC address.
    EXPECT_EQ(engine->locate(id), std::nullopt);
    fixture->locator->place(mac, CameraEndpoint::network("192.0.2.10"));
    EXPECT_EQ(engine->locate(id), CameraEndpoint::network("192.0.2.10"));
    fixture->locator->place(mac, CameraEndpoint::network("192.0.2.77", 22));
    EXPECT_EQ(engine->locate(id), CameraEndpoint::network("192.0.2.77", 22));
    // The store now holds the latest address found.
    EXPECT_EQ(fixture->store->camera(id)->configuration.lastKnownEndpoint, CameraEndpoint::network("192.0.2.77", 22));
    fixture->locator->failWith("no network");
    // A locator failure propagates as runtime_error.
    EXPECT_THROW(engine->locate(id), std::runtime_error);
}

TEST_F(SyncEngineTest, DestinationThatCannotBeBuiltIsTriedAgainNextTime) {
    const DestinationConfiguration elsewhere{ImportDestinationKind{"nobody.serves"}, "Elsewhere", DestinationLocation::builtIn(), {}};
    const auto first = engine->destination(elsewhere);
    // A kind no provider serves yields a placeholder whose instance identifier is "unavailable".
    EXPECT_EQ(first->instanceIdentifier(), "unavailable");
    const auto second = engine->destination(elsewhere);
    // The placeholder is not cached, so the next call tries again and returns a new object.
    EXPECT_NE(first, second);

    const auto built = engine->destination(fixture->defaultDestination);
    EXPECT_EQ(engine->destination(fixture->defaultDestination), built);
    // A destination that was built is cached: two calls, one request to the provider.
    EXPECT_EQ(fixture->destinationProvider->requestedConfigurations().size(), 1u);
}

TEST_F(SyncEngineTest, ImportRefusedWithoutASession) {
    fixture->registerCamera("Studio");
    // No throw here: runImport returns a stream, and the refusal surfaces on the first next().
    auto stream = engine->runImport(idOf("Studio"), ImportRunOptions{});
    try {
        stream.next();
        FAIL();
    } catch (const SyncEngineError& error) {
        EXPECT_EQ(error.caseOf(), SyncEngineError::Case::notConnected);
    }
    auto unknown = engine->runImport(UUID::random(), ImportRunOptions{});
    EXPECT_THROW(unknown.next(), SyncEngineError);
    EXPECT_TRUE(hasLog("WARNING", "Import refused for Studio: not connected"));
    EXPECT_FALSE(engine->hasActiveImports());
}

TEST_F(SyncEngineTest, PlanJobsAreNotRecorded) {
    auto source = fixture->registerCamera("Studio");
    source->addGroup(makeDayGroup(DayKey{2025, 3, 1}, 1), {makeAsset("A.JPG", makeDayGroup(DayKey{2025, 3, 1}, 1))});
    engine->setEnabled(true);
    engine->connect(idOf("Studio"));
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    options.planOnly = true;
    auto stream = engine->runImport(idOf("Studio"), options);
    // Drains the stream so the job runs to its end.
    while (stream.next()) {
    }
    recorder->waitForCase(C::jobFinished);
    const auto finished = recorder->events();
    for (const auto& event : finished) {
        if (const auto* queued = event.getIf<EngineEvent::JobQueued>()) {
            EXPECT_EQ(queued->job.kind, SyncJob::Kind::plan);
        }
        // Plan jobs are queued as plan, and none of them produces runRecorded.
        EXPECT_NE(event.caseOf(), C::runRecorded);
    }
    EXPECT_TRUE(fixture->history->runs(10).empty());
}

TEST_F(SyncEngineTest, RunIsAnnouncedOnlyOnceStored) {
    // Rebuilt with a history whose record always throws.
    rebuild(std::make_unique<EngineFixture>(nullptr, std::make_shared<BrokenHistory>()));
    auto source = fixture->registerCamera("Studio");
    engine->setEnabled(true);
    engine->connect(idOf("Studio"));
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    auto stream = engine->runImport(idOf("Studio"), options);
    while (stream.next()) {
    }
    recorder->waitForCase(C::jobFinished);
    // The recording follows the end of the stream; wait for its line.
    waitForLogStarting("ERROR", "Could not record run ");
    // A run whose storage failed is never announced.
    for (const auto& event : recorder->events()) EXPECT_NE(event.caseOf(), C::runRecorded);
}

TEST_F(SyncEngineTest, SyncWhoseRunEndsWithoutAFinalReportFails) {
    SyncEngine::Tuning tuning;
    // The factory returns a stream that is already finished, so the sync sees no events at all,
    // not even a final report.
    tuning.importRunFactory = [](std::shared_ptr<CameraSource>, std::shared_ptr<ImportDestination>, std::shared_ptr<ImportLedger>,
                                 const StagingArea&, const ImportRunOptions&) {
        auto [stream, continuation] = AsyncStream<ImportEvent>::makeStream();
        continuation.finish();
        return std::move(stream);
    };
    rebuild(std::make_unique<EngineFixture>(nullptr, nullptr, nullptr, std::nullopt, tuning));
    fixture->registerCamera("Studio");
    const auto id = idOf("Studio");
    const auto camera = *fixture->store->camera(id);
    fixture->ledger->saveScanState(
        ScanState{camera.configuration.identity.ledgerKey(), engine->currentDestination()->ledgerKey(), std::nullopt, std::nullopt, {}});
    engine->setEnabled(true);
    engine->startSync(id);
    recorder->waitForCase(C::syncFinished);
    const auto summary = engine->lastSyncs().at(id);
    EXPECT_FALSE(summary.succeeded());
    // This is reported as a failure with its own message, not as a cancellation.
    EXPECT_EQ(summary.error, "The import of Studio ended without its final report");
    EXPECT_FALSE(summary.wasCancelled);
}

TEST_F(SyncEngineTest, RevertRecordsTheLeftAloneItems) {
    auto source = fixture->registerCamera("Studio");
    const auto day = makeDayGroup(DayKey{2025, 3, 1}, 3);
    source->addGroup(day, {makeAsset("A.JPG", day), makeAsset("B.JPG", day), makeAsset("C.JPG", day)});
    engine->setEnabled(true);
    const auto id = idOf("Studio");
    engine->connect(id);
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    auto stream = engine->runImport(id, options);
    while (stream.next()) {
    }
    // Waits until the import run is stored before reading it back.
    recorder->waitForCase(C::runRecorded);
    // runs(1) is expected to return the newest record, which here is the import run.
    const auto run = fixture->history->runs(1).at(0);
    const auto items = fixture->destination->items();
    ASSERT_EQ(items.size(), 3u);
    // Renaming one item breaks its name match, so revert must leave it alone.
    fixture->destination->renameItem(items[0].externalIdentifier, "Z.JPG");

    const auto report = engine->revert(id, run.runID, ImportSelection::days({}));
    recorder->waitForCase(C::runRecorded, 2);
    // Of the three imported items, the renamed one is mismatched and left alone, and the other two
    // are removed.
    EXPECT_EQ(report.mismatched.size(), 1u);
    const auto revert = fixture->history->runs(1).at(0);
    EXPECT_EQ(revert.relatedRunID, run.runID);
    EXPECT_EQ(revert.removed, 2);
    const auto stored = fixture->history->items(revert.runID);
    // Only the left-alone item is stored as a run item; the removals are counted in the record.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0], (RunItem{revert.runID, 0, RunItem::Kind::leftAlone, items[0].filename,
                                  "Left alone: its name in Test Destination no longer matches"}));
}

TEST_F(SyncEngineTest, ARevertThatFailsPartWayIsRecordedWithTheRemovalsThatHappened) {
    auto source = fixture->registerCamera("Studio");
    const auto day = makeDayGroup(DayKey{2025, 3, 1}, 3);
    source->addGroup(day, {makeAsset("A.JPG", day), makeAsset("B.JPG", day), makeAsset("C.JPG", day)});
    engine->setEnabled(true);
    const auto id = idOf("Studio");
    engine->connect(id);
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    auto stream = engine->runImport(id, options);
    while (stream.next()) {
    }
    recorder->waitForCase(C::runRecorded);
    const auto run = fixture->history->runs(1).at(0);
    // Two removals succeed, and then the destination fails.
    fixture->destination->failRemovalAfter(2);

    // revert throws the destination's error, yet a failed revert record is still stored.
    EXPECT_THROW(engine->revert(id, run.runID, ImportSelection::days({})), ImportDestinationError);
    recorder->waitForCase(C::runRecorded, 2);
    const auto revert = fixture->history->runs(1).at(0);
    EXPECT_EQ(revert.relatedRunID, run.runID);
    EXPECT_EQ(revert.outcome, RunRecord::Outcome::failed("The destination is unavailable: The destination stopped answering."));
    EXPECT_EQ(revert.removed, 2);
    // Of three items, two were removed before the failure, so one is left.
    EXPECT_EQ(fixture->destination->items().size(), 1u);
}

TEST_F(SyncEngineTest, WorkThatCannotBeUndoneEndsFinishedDespiteALateCancel) {
    const auto job = SyncJob::make(UUID::random(), SyncJob::Kind::revert, Date{});
    // The body cancels its own job while running; serialized still returns normally.
    EXPECT_NO_THROW(engine->serialized(job, [&](std::stop_token) { engine->cancelJob(job.id); }, {}, true));
    recorder->waitForCase(C::jobFinished);
    // The last recorded event must be this job's jobFinished with a finished outcome.
    EXPECT_EQ(recorder->events().back().getIf<EngineEvent::JobFinished>()->outcome, JobOutcome::finished());
}

TEST_F(SyncEngineTest, CameraThatAppearsGetsAShortStatusSessionOnlyWhileOn) {
    auto source = fixture->registerCamera("Studio");
    source->setStatus(CameraStatus{std::nullopt, Date{}});
    const auto id = idOf("Studio");
    // Ignored while the engine is off: the source is not called.
    engine->cameraAppeared(id, CameraEndpoint::network("192.0.2.44"));
    engine->setEnabled(true);
    engine->cameraAppeared(id, CameraEndpoint::network("192.0.2.44"));
    recorder->waitForCase(C::cameraStatus);
    waitForLogStarting("INFO", "Status probe of Studio done in ");
    // The first source call connects to the address the appearance announced.
    EXPECT_EQ(source->calls().front(), "connect 192.0.2.44");
    // A status probe publishes no session events and keeps no session.
    EXPECT_TRUE(sessionStates().empty());
    EXPECT_EQ(engine->session(id), nullptr);
}

TEST_F(SyncEngineTest, SwitchOffTearsDownAndCancelsJobsOfCamerasWithoutASession) {
    engine->setEnabled(true);
    engine->setEnabled(true);
    // The second switch-on is a no-op that only logs.
    EXPECT_TRUE(hasLog("DEBUG", "setEnabled(true) ignored: already on"));
    std::promise<void> started;
    auto job = std::async(std::launch::async, [&] {
        engine->serialized(SyncJob::make(UUID::random(), SyncJob::Kind::import, Date{}), [&](std::stop_token stop) {
            started.set_value();
            std::mutex m;
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            // The predicate is never true, so only the engine's stop request ends this job.
            cv.wait(lock, stop, [] { return false; });
        });
    });
    // Waits until the job runs, so switching off finds it in flight.
    started.get_future().wait();
    engine->setEnabled(false);
    EXPECT_THROW(job.get(), CancellationError);
    EXPECT_TRUE(hasLog("INFO", "Teardown: 1 remaining job(s) cancelled and finished"));
    // Switching off releases the providers once.
    EXPECT_EQ(fixture->provider->releaseCount(), 1u);
    EXPECT_FALSE(engine->hasActiveImports());
    // Two enabledChanged events are expected: on, then off.
    recorder->waitForCase(C::enabledChanged, 2);
}

TEST_F(SyncEngineTest, TerminationOfAnEngineNeverSwitchedOn) {
    engine->prepareForTermination();
    // Termination is idempotent: the second call releases nothing further.
    engine->prepareForTermination();
    EXPECT_EQ(fixture->provider->releaseCount(), 1u);
    EXPECT_TRUE(hasLog("INFO", "Teardown: 0 sync(s) in flight, 0 session(s) open, 0 job(s) queued"));
    engine->setEnabled(true);
    // Once terminated, switching on is refused and publishes no enabledChanged.
    EXPECT_FALSE(engine->isEnabled());
    for (const auto& event : recorder->events()) EXPECT_NE(event.caseOf(), C::enabledChanged);
}

TEST_F(SyncEngineTest, TeardownGoesOnWithoutASessionThatDoesNotClose) {
    SyncEngine::Tuning tuning;
    // A 1 ms limit lets teardown give up on the held disconnect almost at once.
    tuning.sessionCloseLimit = std::chrono::milliseconds(1);
    rebuild(std::make_unique<EngineFixture>(nullptr, nullptr, nullptr, std::nullopt, tuning));
    auto configuration = makeCameraConfiguration("Studio");
    fixture->store->add(ConfiguredCamera{configuration, {}, Date{}});
    auto gated = std::make_shared<GatedSource>(configuration);
    fixture->provider->provide(configuration.id, gated);
    gated->open();
    engine->setEnabled(true);
    engine->connect(configuration.id);
    gated->holdDisconnect(true);
    engine->prepareForTermination();
    EXPECT_TRUE(hasLogStarting("WARNING", "Teardown: the session of Studio did not close within "));
    // The providers are released even though the session never closed.
    EXPECT_EQ(fixture->provider->releaseCount(), 1u);
    // Lifts the hold so the disconnect still blocked in the gated source can return before the
    // test's objects are destroyed.
    gated->holdDisconnect(false);
}

TEST_F(SyncEngineTest, DestinationChangeKeepsOnlyTheChosenAndDefaultDestinations) {
    const DestinationConfiguration other{ImportDestinationKind{"test.destination"}, "Other", DestinationLocation::builtIn(), {}};
    const auto defaultBuilt = engine->destination(fixture->defaultDestination);
    const auto otherBuilt = engine->destination(other);
    fixture->destinationStore->set(other);
    recorder->waitForCase(C::destinationChanged);
    EXPECT_TRUE(hasLog("NOTICE", "Destination is now Other [test.destination]; telling observers"));
    const auto requests = [&] { return fixture->destinationProvider->requestedConfigurations().size(); };
    // Asking for a destination that is already built sends no new request: two destinations, two
    // requests.
    EXPECT_EQ(requests(), 2u);
    EXPECT_EQ(engine->currentDestination(), otherBuilt);
    // After the switch to Other, the default is still cached.
    EXPECT_EQ(engine->destination(fixture->defaultDestination), defaultBuilt);
    EXPECT_EQ(requests(), 2u);
    fixture->destinationStore->set(std::nullopt);
    recorder->waitForCase(C::destinationChanged, 2);
    engine->destination(other);
    // Switching back to the default drops Other from the cache, so asking for it again builds it a
    // third time.
    EXPECT_EQ(requests(), 3u);
    fixture->store->add(ConfiguredCamera{makeCameraConfiguration("Attic"), {}, Date{}});
    // Adding a camera to the store publishes camerasChanged.
    recorder->waitForCase(C::camerasChanged);
}

TEST_F(SyncEngineTest, ReadyCameraIsRepublishedAndGetsItsStatusRead) {
    auto source = fixture->registerCamera("Studio");
    source->setStatus(CameraStatus{std::nullopt, Date{}});
    const auto id = idOf("Studio");
    auto probe = std::make_shared<FakePresenceProbe>();
    probe->answer(id, PresenceObservation::ready(CameraEndpoint::network("192.0.2.50")));
    fixture->provider->setPresenceProbe(probe);
    engine->setEnabled(true);
    recorder->waitForCase(C::presence);
    recorder->waitForCase(C::cameraStatus);
    const auto events = recorder->events();
    const auto presence = std::find_if(events.begin(), events.end(), [](const EngineEvent& e) { return e.caseOf() == C::presence; });
    ASSERT_NE(presence, events.end());
    EXPECT_EQ(presence->getIf<EngineEvent::Presence>()->cameraID, id);
    // The first ready answer is a change from unknown, and it leads to a status read.
    EXPECT_TRUE(presence->getIf<EngineEvent::Presence>()->changed);
    waitForLogStarting("INFO", "Status probe of Studio done in ");
    // Stops the monitor and its probe threads before the fixture is destroyed.
    engine->prepareForTermination();
}

TEST_F(SyncEngineTest, SwitchOnDuringATeardownStartsOnlyOnceTheTeardownHasEnded) {
    SyncEngine::Tuning tuning;
    // A clock that never moves: no limit of the teardown runs out here.
    tuning.clock = std::make_shared<ManualClock>(Date{});
    rebuild(std::make_unique<EngineFixture>(nullptr, nullptr, nullptr, std::nullopt, tuning));
    auto configuration = makeCameraConfiguration("Studio");
    fixture->store->add(ConfiguredCamera{configuration, {}, Date{}});
    auto gated = std::make_shared<GatedSource>(configuration);
    fixture->provider->provide(configuration.id, gated);
    gated->open();
    engine->setEnabled(true);
    engine->connect(configuration.id);
    // With the disconnect held, the switch-off teardown blocks while closing this session.
    gated->holdDisconnect(true);

    auto off = std::async(std::launch::async, [&] { engine->setEnabled(false); });
    // Waiting for disconnecting proves the teardown is under way before switching on.
    recorder->waitFor([](const EngineEvent& e) {
        const auto* session = e.getIf<EngineEvent::Session>();
        return session && session->state == ConnectionState::disconnecting;
    });
    auto on = std::async(std::launch::async, [&] { engine->setEnabled(true); });
    waitForLogStarting("INFO", "Switched on while a teardown runs; starting once it has ended");
    auto reconnect = std::async(std::launch::async, [&] { return engine->connect(configuration.id); });
    waitForLogStarting("INFO", "Connect for Studio: waiting for the teardown in progress");
    // Neither the monitor nor a session starts under a teardown that will
    // still release the providers.
    EXPECT_FALSE(engine->presence().isRunning());
    // The providers are not yet released, since the teardown is still blocked.
    EXPECT_EQ(fixture->provider->releaseCount(), 0u);
    EXPECT_EQ(engine->session(configuration.id), nullptr);

    gated->holdDisconnect(false);
    // The teardown must end before the deferred switch-on and the waiting connect can finish.
    off.get();
    on.get();
    EXPECT_EQ(reconnect.get(), gated);
    // Providers are released once, and the monitor and a new session start only after that.
    EXPECT_EQ(fixture->provider->releaseCount(), 1u);
    EXPECT_TRUE(engine->isEnabled());
    EXPECT_TRUE(engine->presence().isRunning());
    EXPECT_EQ(engine->session(configuration.id), gated);
    engine->prepareForTermination();
    EXPECT_FALSE(engine->presence().isRunning());
}

TEST_F(SyncEngineTest, QuitEndsWithinItsLimitWhateverTheCameraAndTheSDKDo) {
    auto clock = std::make_shared<ManualClock>(Date{});
    SyncEngine::Tuning tuning;
    tuning.clock = clock;
    tuning.sessionCloseLimit = std::chrono::seconds(10);
    tuning.teardownLimit = std::chrono::seconds(15);
    auto stuck = std::make_shared<StuckReleaseProvider>();
    // The stuck provider is added so that its release never returns during teardown.
    rebuild(std::make_unique<EngineFixture>(nullptr, nullptr, nullptr, std::nullopt, tuning, nullptr,
                                            std::vector<std::shared_ptr<CameraSourceProvider>>{stuck}));
    auto configuration = makeCameraConfiguration("Studio");
    fixture->store->add(ConfiguredCamera{configuration, {}, Date{}});
    auto gated = std::make_shared<GatedSource>(configuration);
    fixture->provider->provide(configuration.id, gated);
    gated->open();
    engine->setEnabled(true);
    engine->connect(configuration.id);
    gated->holdDisconnect(true);
    // A job stuck in a call that never looks at its stop token, a session
    // that never closes and a provider whose release never returns.
    Unstoppable work;
    const auto job = SyncJob::make(configuration.id, SyncJob::Kind::import, Date{});
    // The job blocks in work.run while holding its serialized slot.
    auto running = std::async(std::launch::async, [&] { engine->serialized(job, [&](std::stop_token) { work.run(); }); });
    work.waitEntered();

    auto quitting = std::async(std::launch::async, [&] { engine->prepareForTermination(); });
    // Advancing before teardown sleeps on the clock could pass the deadline unseen; waiting for
    // one sleeper ensures the 15 s limit is already being timed.
    ASSERT_TRUE(clock->waitForSleepers(1));
    // Moves the manual clock to the teardown limit, so quit returns even though nothing has ended.
    clock->advance(std::chrono::seconds(15));
    quitting.get();

    // The engine reports that work was left running after quit.
    EXPECT_TRUE(engine->leftWorkRunning());
    EXPECT_TRUE(hasLog("WARNING", "Teardown: the session of Studio did not close within 10.000 s; going on without it"));
    std::string closing;
    for (const auto& entry : logs.entries("engine", "ERROR")) {
        // Keeps the last line that starts this way.
        if (entry.message.rfind("Teardown ended after ", 0) == 0) closing = entry.message;
    }
    // The other provider's release may or may not have ended by the deadline.
    for (const std::string& item : {std::string("did not end: closing the session of Studio; "),
                                    "; job " + job.id.uuidString() + " (import) of Studio",
                                    std::string("releasing Stuck cameras's resources"),
                                    std::string(". Runs already recorded are kept; the next start picks up from the ledger")}) {
        // Checks fragments rather than the whole line, because the other provider's part may vary.
        EXPECT_NE(closing.find(item), std::string::npos) << closing;
    }

    // Once the camera and the SDK answer after all, everything ends.
    work.letGo();
    gated->holdDisconnect(false);
    stuck->letGo();
    // The job's body returns once let go, and serialized then throws CancellationError because
    // teardown cancelled the job.
    EXPECT_THROW(running.get(), CancellationError);
}

}  // namespace
}  // namespace tavo::testing
