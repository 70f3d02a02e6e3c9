#pragma once

// A sync flow model over a real engine (in-memory store and ledger, scripted
// cameras, a fake destination), with what the flow tests need to hold a step
// at a chosen point: a camera whose connection waits at a gate or asks for
// trust, and a destination whose access check waits at a gate.

// First: the log capture's headers name a member `emit`, which Qt's headers
// turn into a macro.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/Models/LiveRun.hpp"
#include "Pictavo/Models/SelectionDescription.hpp"
#include "Pictavo/Models/SyncFlowModel.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "ImportPipeline/LedgerError.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"
#include "tests/support/ForwardingDestination.hpp"

#include <fmt/format.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavo::testing {

// A gate a worker thread waits at until the test opens it (or its stop fires).
class Gate {
public:
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting_ = 0;
    }
    void open() {
        {
            std::lock_guard lock(mutex_);
            closed_ = false;
        }
        changed_.notify_all();
    }
    // False when stopped while closed.
    bool pass(std::stop_token stop = {}) {
        std::unique_lock lock(mutex_);
        if (!closed_) return true;
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, stop, [this] { return !closed_; });
        --waiting_;
        return !closed_;
    }
    int waiting() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool closed_ = false;
    int waiting_ = 0;
};

// A camera over a FakeCameraSource card whose connection can be held at a
// gate, and which presents a host key that must be trusted in the store first.
class ScriptedSource final : public CameraSource {
public:
    ScriptedSource(std::shared_ptr<FakeCameraSource> card, std::shared_ptr<CameraStore> store, UUID cameraID)
        : card_(std::move(card)), store_(std::move(store)), cameraID_(cameraID) {}

    Gate connectGate;

    // Connections fail with untrustedHost(presented) until the store trusts it.
    void presentHostKey(std::string presented) {
        std::lock_guard lock(mutex_);
        presented_ = std::move(presented);
    }

    CameraConfiguration configuration() const override { return card_->configuration(); }
    CameraSourceCapabilities capabilities() const override { return card_->capabilities(); }
    ConnectionState connectionState() const override { return card_->connectionState(); }
    void connect(const CameraEndpoint& to, std::stop_token stop) override {
        if (!connectGate.pass(stop)) throw CameraSourceError::cancelled();
        std::optional<std::string> presented;
        {
            std::lock_guard lock(mutex_);
            presented = presented_;
        }
        if (presented) {
            const auto camera = store_->camera(cameraID_);
            // Compared as the camera source compares: with or without the "SHA256:" label.
            const auto digest = [](std::string_view key) {
                return key.starts_with("SHA256:") ? key.substr(7) : key;
            };
            const auto& trusted = camera ? camera->configuration.credentials.trustedHostFingerprint : std::nullopt;
            if (!trusted || digest(*trusted) != digest(*presented)) {
                throw CameraSourceError::untrustedHost(*presented);
            }
        }
        card_->connect(to, stop);
    }
    void disconnect() override { card_->disconnect(); }
    std::vector<AssetGroup> assetGroups(std::stop_token stop) override { return card_->assetGroups(stop); }
    std::vector<AssetGroup> assetGroups(const ListingProgressObserver& progress, std::stop_token stop) override {
        return card_->assetGroups(progress, stop);
    }
    AsyncStream<CameraAsset> assets(const AssetGroup& in, AssetOrder order) override { return card_->assets(in, order); }
    ThumbnailImage thumbnail(const CameraAsset& asset, std::stop_token stop) override { return card_->thumbnail(asset, stop); }
    std::filesystem::path download(const CameraAsset& asset, const std::filesystem::path& into,
                                   const TransferProgressObserver& progress, std::stop_token stop) override {
        return card_->download(asset, into, progress, stop);
    }
    void deleteAssets(const std::vector<CameraAsset>& assets, std::stop_token stop) override { card_->deleteAssets(assets, stop); }
    void powerOff(std::stop_token stop) override { card_->powerOff(stop); }
    CameraStatus status(std::stop_token stop) override { return card_->status(stop); }

private:
    std::shared_ptr<FakeCameraSource> card_;
    std::shared_ptr<CameraStore> store_;
    UUID cameraID_;
    std::mutex mutex_;
    std::optional<std::string> presented_;
};

// The fixture's fake destination, with its access check held at a gate (an
// answer that ignores the step's cancellation, so it arrives late).
class GatedDestination final : public ForwardingDestination {
public:
    explicit GatedDestination(std::shared_ptr<FakeImportDestination> inner) : ForwardingDestination(std::move(inner)) {}

    Gate authorizationGate;

    AuthorizationState authorizationState() override {
        authorizationGate.pass();
        return ForwardingDestination::authorizationState();
    }
};

// The in-memory ledger, with reads that can be made to fail as a broken
// database file would.
class BreakableLedger final : public ImportLedger {
public:
    explicit BreakableLedger(std::shared_ptr<ImportLedger> inner) : inner_(std::move(inner)) {}

    std::atomic<bool> scanStatesFail{false};
    std::atomic<bool> runRecordsFail{false};

    std::vector<LedgerRecord> records(const std::string& cameraKey, const std::string& destinationKey) override {
        return inner_->records(cameraKey, destinationKey);
    }
    std::vector<LedgerRecord> recordsOfFile(const std::string& cameraKey, const std::string& destinationKey,
                                            const std::string& filename, std::optional<std::int64_t> byteCount) override {
        return inner_->recordsOfFile(cameraKey, destinationKey, filename, byteCount);
    }
    void record(const LedgerRecord& record) override { inner_->record(record); }
    std::optional<ScanState> scanState(const std::string& cameraKey, const std::string& destinationKey) override {
        if (scanStatesFail) throw LedgerError::sqlite(11, "database disk image is malformed");
        return inner_->scanState(cameraKey, destinationKey);
    }
    void saveScanState(const ScanState& state) override { inner_->saveScanState(state); }
    std::vector<GroupScanState> groupStates(const std::string& cameraKey, const std::string& destinationKey) override {
        return inner_->groupStates(cameraKey, destinationKey);
    }
    void saveGroupState(const GroupScanState& state) override { inner_->saveGroupState(state); }
    void removeGroupState(const std::string& cameraKey, const std::string& destinationKey, const std::string& groupName) override {
        inner_->removeGroupState(cameraKey, destinationKey, groupName);
    }
    std::vector<LedgerRecord> flaggedRecords(const std::string& cameraKey, const std::string& destinationKey) override {
        return inner_->flaggedRecords(cameraKey, destinationKey);
    }
    std::optional<std::string> lastRunID(const std::string& cameraKey, const std::string& destinationKey) override {
        return inner_->lastRunID(cameraKey, destinationKey);
    }
    std::vector<LedgerRecord> records(const std::string& inRun, const std::string& cameraKey,
                                      const std::string& destinationKey) override {
        if (runRecordsFail) throw LedgerError::sqlite(11, "database disk image is malformed");
        return inner_->records(inRun, cameraKey, destinationKey);
    }

private:
    std::shared_ptr<ImportLedger> inner_;
};

struct FlowCamera {
    UUID id;
    std::shared_ptr<FakeCameraSource> card;
    std::shared_ptr<ScriptedSource> source;
};

class SyncFlowTest : public ::testing::Test {
protected:
    SyncFlowTest() : SyncFlowTest(SyncEngine::Tuning{}) {}
    explicit SyncFlowTest(SyncEngine::Tuning tuning) {
        auto fake = std::make_shared<FakeImportDestination>();
        destination = fake;
        gatedDestination = std::make_shared<GatedDestination>(fake);
        auto provider = std::make_shared<FakeDestinationProvider>(ImportDestinationKind{"test.destination"}, "Test Destinations",
                                                                  DestinationSetup::none, gatedDestination);
        auto memory = std::make_shared<InMemoryImportLedger>();
        ledger = std::make_shared<BreakableLedger>(memory);
        fixture = std::make_unique<EngineFixture>(ledger, memory, provider, std::nullopt, std::move(tuning));
        fixture->engine->setEnabled(true);
        model = std::make_unique<SyncFlowModel>(*fixture->engine, clock, continuousClock);
    }

    ~SyncFlowTest() override {
        model.reset();
        fixture.reset();
    }

    // A registered camera with its own MAC address and a card of day folders:
    // each day holds `filesPerDay` files named after the day.
    FlowCamera addCamera(const std::string& name, const std::vector<DayKey>& days = {}, int filesPerDay = 2,
                         SyncSettings settings = {}, const std::string& filePrefix = "D") {
        static int next = 0;
        const std::string mac = fmt::format("02:00:00:00:00:{:02X}", ++next % 256);
        auto configuration = makeCameraConfiguration(name, mac);
        fixture->store->add(ConfiguredCamera{configuration, settings, Date{}});
        auto card = std::make_shared<FakeCameraSource>(configuration);
        for (const auto& day : days) {
            const auto group = makeDayGroup(day, filesPerDay);
            std::vector<CameraAsset> assets;
            for (int i = 0; i < filesPerDay; ++i) {
                assets.push_back(makeAsset(fmt::format("{}{}{:02}{:02}_{}.JPG", filePrefix, day.year, day.month, day.day, i), group));
            }
            card->addGroup(group, assets);
        }
        auto source = std::make_shared<ScriptedSource>(card, fixture->store, configuration.id);
        fixture->provider->provide(configuration.id, source);
        return FlowCamera{configuration.id, card, source};
    }

    bool waitForStage(SyncFlowStage::Case c) {
        return processEventsUntil([&] { return model->stage().is(c); });
    }

    // Until every release the flow scheduled has closed its session.
    bool waitForReleases() {
        return processEventsUntil([&] { return !model->releaseTask() || model->releaseTask()->isFinished(); });
    }

    // Whether a download waits at the card's gate, without waiting for one
    // (the main thread must keep turning for the import to get there).
    static bool downloadHeld(FakeCameraSource& card) {
        std::stop_source stopped;
        stopped.request_stop();
        return card.waitUntilDownloadHeld(stopped.get_token());
    }

    bool sessionOpen(const UUID& id) { return fixture->engine->session(id) != nullptr; }

    // The guided pass of `camera` up to the day choice, with the window open.
    void planUpToChoice(const FlowCamera& camera) {
        model->setWindowOpen(true);
        model->beginSync(camera.id);
        ASSERT_TRUE(waitForStage(SyncFlowStage::Case::choosing)) << model->stage().description();
    }

    // Imports everything of `camera` through the engine alone; returns the run id.
    std::string importThroughEngine(const FlowCamera& camera) {
        EventRecorder recorder(*fixture->engine);
        fixture->engine->connect(camera.id);
        ImportRunOptions options;
        options.selection = ImportSelection::everything();
        auto stream = fixture->engine->runImport(camera.id, options);
        while (stream.next()) {
        }
        recorder.waitForCase(EngineEvent::Case::runRecorded);
        fixture->engine->disconnect(camera.id);
        return fixture->history->runs(1).at(0).runID;
    }

    bool hasLog(const std::string& level, const std::string& message) { return logs.contains("sync", level, message); }

    LogCapture logs;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(dateFromSecondsSince1970(1'750'000'000));
    std::shared_ptr<ManualClock> continuousClock = std::make_shared<ManualClock>(Date{} + std::chrono::hours(1));
    std::shared_ptr<FakeImportDestination> destination;
    std::shared_ptr<GatedDestination> gatedDestination;
    std::shared_ptr<BreakableLedger> ledger;
    std::unique_ptr<EngineFixture> fixture;
    std::unique_ptr<SyncFlowModel> model;
};

}  // namespace tavo::testing
