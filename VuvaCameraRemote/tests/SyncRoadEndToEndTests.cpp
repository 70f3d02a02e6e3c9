// The whole road: the sync engine imports from the simulated camera through
// the real SDK core, our plug-in and the camera session into a folder, with
// the SQLite ledger deciding what is new; and into the photo library.
#include "FolderDestination/FolderDestinationProvider.hpp"
#include "ImportPipeline/ImportRunOptions.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "ImportPipeline/StagingArea.hpp"
#include "PhotosDestination/PhotosDestinationProvider.hpp"
#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"
#include "Platform/PhotoLibrary/tests/AgreeingUser.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/ConfiguredCamera.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"
#include "TavoService/PresencePolicy.hpp"
#include "TavoService/SyncEngine.hpp"
#include "VuvaCameraRemote/DZSDKCallbackShim.hpp"
#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/DZSDKLinkedFunctions.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "TavoCore/CameraLocator.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "tools/camera-sim/tests/SimProcess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavo {
namespace {

namespace fs = std::filesystem;

// The simulated camera is where its configuration says.
class LastKnownLocator final : public CameraLocator {
public:
    std::optional<CameraEndpoint> locate(const MACAddress&, const std::optional<CameraEndpoint>& lastKnown,
                                         std::stop_token) override {
        return lastKnown;
    }
};

std::size_t filesUnder(const fs::path& folder) {
    std::size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) count += entry.is_regular_file() ? 1 : 0;
    return count;
}

// A real engine over the camera SDK, switched on, that imports into
// root/Library with a SQLite ledger beside it.
std::unique_ptr<SyncEngine> folderEngine(const fs::path& root, const std::shared_ptr<CameraStore>& store) {
    auto ledger = std::make_shared<SQLiteImportLedger>(root / "ledger.sqlite");
    auto folders = std::make_shared<FolderDestinationProvider>();
    auto engine = std::make_unique<SyncEngine>(
        store, ledger, ledger, StagingArea(root / "Staging"), CameraSourceRegistry({std::make_shared<VuvaCameraRemoteProvider>()}),
        ImportDestinationRegistry({folders}), std::make_shared<DestinationStore>(std::nullopt),
        folders->configuration(root / "Library"), std::make_shared<LastKnownLocator>(), PresencePolicy{});
    engine->setEnabled(true);
    return engine;
}

// A real engine over the camera SDK, switched on, that imports into
// `library` with the SQLite ledger `ledgerFile`.
std::unique_ptr<SyncEngine> photoLibraryEngine(const fs::path& root, const fs::path& ledgerFile,
                                               const std::shared_ptr<CameraStore>& store,
                                               const std::shared_ptr<PhotoLibrary>& library) {
    auto ledger = std::make_shared<SQLiteImportLedger>(ledgerFile);
    auto photos = std::make_shared<PhotosDestinationProvider>(library);
    auto engine = std::make_unique<SyncEngine>(
        store, ledger, ledger, StagingArea(root / "Staging"), CameraSourceRegistry({std::make_shared<VuvaCameraRemoteProvider>()}),
        ImportDestinationRegistry({photos}), std::make_shared<DestinationStore>(std::nullopt),
        PhotosDestinationProvider::sharedDefaultConfiguration(), std::make_shared<LastKnownLocator>(), PresencePolicy{});
    engine->setEnabled(true);
    return engine;
}

// A fresh folder for one road test, with its config folder (XDG_CONFIG_HOME)
// and the library folder the engine imports into.
fs::path roadFolder(const std::string& name) {
    const auto root = camsim::testing::freshDir(name);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    fs::create_directories(root / "config");
    fs::create_directories(root / "Library");
    return root;
}

// The simulator's options for `card` on port 22 of `address`, its state in root/sim.
std::vector<std::string> simArguments(const fs::path& root, const std::string& address, std::vector<std::string> card) {
    std::vector<std::string> arguments{"--state", (root / "sim").string(), "--address", address, "--ssh-port", "22"};
    arguments.insert(arguments.end(), card.begin(), card.end());
    return arguments;
}

// The simulated camera at `address` registered in `store` under `mac`, with
// the simulator's user and password and `fingerprint` as its trusted key.
CameraConfiguration registerCamera(CameraStore& store, const std::string& name, const char* mac, const std::string& address,
                                   const std::string& fingerprint) {
    const auto camera = VuvaCameraRemoteProvider::makeConfiguration(
        name, "VCE-7M4", *MACAddress::parse(mac), address,
        CameraCredentials{std::string("admin"), std::string("secret-pass"), fingerprint});
    store.add(ConfiguredCamera{camera, SyncSettings{}, Date{}});
    return camera;
}

std::exception_ptr drain(AsyncStream<ImportEvent> stream) {
    try {
        while (stream.next()) {
        }
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

TEST(SyncRoadEndToEnd, InterruptedImportCompletedNothingNewThenTwoNewFilesAndAWrongHostKeyRefused) {
    const auto root = roadFolder("vuva-sync-road");
    // The core reaches a camera on port 22: a loopback address of our own where it is free.
    std::string unavailable;
    const std::string address = camsim::testing::freeLoopbackAddress(22, unavailable);
    if (address.empty()) GTEST_SKIP() << unavailable;
    const std::vector<std::string> simArgs = simArguments(root, address, {"--generate", "300", "--file-size", "65536"});
    auto sim = std::make_unique<camsim::testing::SimProcess>(simArgs, "secret-pass");
    if (!sim->ready()) GTEST_SKIP() << "the simulated camera could not serve " << address << ":22: " << sim->readyLine();
    useLinkedSDK();

    auto store = std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
    auto engine = folderEngine(root, store);
    const auto good = registerCamera(*store, "Sim", "02:00:5E:10:00:01", address, sim->fingerprint());

    ImportRunOptions options;
    options.selection = ImportSelection::everything();

    // The camera goes away in the middle of the first import.
    engine->connect(good.id);
    auto interrupted = std::async(std::launch::async, [&] { return drain(engine->runImport(good.id, options)); });
    for (int i = 0; i < 60000 && filesUnder(root / "Library") < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sim->terminate();
    interrupted.get();
    engine->disconnect(good.id);
    EXPECT_LT(filesUnder(root / "Library"), 300u);

    // The next sync, with the camera back, completes the card: every file once.
    sim = std::make_unique<camsim::testing::SimProcess>(simArgs, "secret-pass");
    ASSERT_TRUE(sim->ready()) << sim->readyLine();
    engine->connect(good.id);
    ASSERT_EQ(drain(engine->runImport(good.id, options)), nullptr);
    engine->disconnect(good.id);
    const std::size_t first = filesUnder(root / "Library");
    EXPECT_EQ(first, 300u);

    // Nothing new.
    engine->connect(good.id);
    ASSERT_EQ(drain(engine->runImport(good.id, options)), nullptr);
    engine->disconnect(good.id);
    EXPECT_EQ(filesUnder(root / "Library"), first);

    // The camera comes back with two new files; the next sync imports just those.
    sim->terminate();
    auto moreArgs = simArgs;
    moreArgs[7] = "302";
    sim = std::make_unique<camsim::testing::SimProcess>(moreArgs, "secret-pass");
    ASSERT_TRUE(sim->ready()) << sim->readyLine();
    engine->connect(good.id);
    ASSERT_EQ(drain(engine->runImport(good.id, options)), nullptr);
    engine->disconnect(good.id);
    EXPECT_EQ(filesUnder(root / "Library"), first + 2);

    const auto wrong = registerCamera(*store, "Impostor", "02:00:5E:10:00:02", address, "SHA256:not-this-camera");
    try {
        engine->connect(wrong.id);
        ADD_FAILURE() << "a wrong trusted host key was accepted";
    } catch (const std::exception&) {
    }
    engine->prepareForTermination();
    engine.reset();
    run([] { DZSDKLibrary::shutdown(); });
}


// The final report of a run; fails the test when the run ends without one.
std::optional<ImportRunReport> finalReport(AsyncStream<ImportEvent> stream) {
    std::optional<ImportRunReport> report;
    try {
        while (auto event = stream.next()) {
            if (const auto* finished = event->getIf<ImportEvent::Finished>()) report = finished->report;
        }
    } catch (const std::exception& error) {
        ADD_FAILURE() << "the run failed: " << error.what();
    }
    return report;
}

// An empty file on the card is imported as an empty file, and the next sync
// finds nothing to do: no failure, so its folder settles like any other.
TEST(SyncRoadEndToEnd, AnEmptyFileOnTheCardIsImportedAsAnEmptyFile) {
    const auto root = roadFolder("vuva-empty-file-road");
    fs::create_directories(root / "card" / "2024-05-01");
    { std::ofstream(root / "card" / "2024-05-01" / "EMPTY.JPG", std::ios::binary); }
    std::ofstream(root / "card" / "2024-05-01" / "DSC00001.JPG", std::ios::binary) << std::string(70000, 'x');
    // The core reaches a camera on port 22: a loopback address of our own where it is free.
    std::string unavailable;
    const std::string address = camsim::testing::freeLoopbackAddress(22, unavailable);
    if (address.empty()) GTEST_SKIP() << unavailable;
    auto sim = std::make_unique<camsim::testing::SimProcess>(
        simArguments(root, address, {"--card", (root / "card").string()}), "secret-pass");
    if (!sim->ready()) GTEST_SKIP() << "the simulated camera could not serve " << address << ":22: " << sim->readyLine();
    useLinkedSDK();

    auto store = std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
    auto engine = folderEngine(root, store);
    const auto camera = registerCamera(*store, "Sim", "02:00:5E:10:00:31", address, sim->fingerprint());
    ImportRunOptions options;
    options.selection = ImportSelection::everything();

    engine->connect(camera.id);
    const auto first = finalReport(engine->runImport(camera.id, options));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->imported.size(), 2u);
    EXPECT_TRUE(first->failures.empty()) << first->failures.front().message;
    std::optional<fs::path> empty;
    for (const auto& entry : fs::recursive_directory_iterator(root / "Library")) {
        if (entry.path().filename() == "EMPTY.JPG") empty = entry.path();
    }
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(fs::file_size(*empty), 0u);

    const auto second = finalReport(engine->runImport(camera.id, options));
    ASSERT_TRUE(second.has_value());
    EXPECT_TRUE(second->imported.empty());
    EXPECT_TRUE(second->failures.empty());
    EXPECT_TRUE(second->groupFailures.empty());
    engine->disconnect(camera.id);
    EXPECT_EQ(filesUnder(root / "Library"), 2u);

    engine->prepareForTermination();
    engine.reset();
    run([] { DZSDKLibrary::shutdown(); });
}


// Quitting in the middle of a pull: the engine's teardown ends the camera's
// session (its connection releases its SDK device) before the provider shuts
// the SDK down, so the SDK's Release() finds no device held and no call or
// callback in progress (the core's debug builds assert on calls in flight).
TEST(SyncRoadEndToEnd, QuitInTheMiddleOfAPullReleasesTheSDKOnlyOnceEverySessionEnded) {
    const auto root = roadFolder("vuva-quit-road");
    std::string unavailable;
    const std::string address = camsim::testing::freeLoopbackAddress(22, unavailable);
    if (address.empty()) GTEST_SKIP() << unavailable;
    auto sim = std::make_unique<camsim::testing::SimProcess>(
        simArguments(root, address, {"--generate", "1", "--file-size", "1000", "--big-file", "1500000000"}), "secret-pass");
    if (!sim->ready()) GTEST_SKIP() << "the simulated camera could not serve " << address << ":22: " << sim->readyLine();
    useLinkedSDK();

    auto store = std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
    auto engine = folderEngine(root, store);
    const auto camera = registerCamera(*store, "Sim", "02:00:5E:10:00:41", address, sim->fingerprint());
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    engine->connect(camera.id);

    // The bridge's own lines, from here on (the SDK queue has installed its
    // handler by now, and this one takes its place).
    auto lines = std::make_shared<std::vector<std::string>>();
    auto linesLock = std::make_shared<std::mutex>();
    DZSDKLibrary::setLogHandler([lines, linesLock](int, const std::string& line) {
        std::lock_guard lock(*linesLock);
        lines->push_back(line);
    });

    auto import = std::async(std::launch::async, [&] { return drain(engine->runImport(camera.id, options)); });
    // The big file is on its way into the staging folder.
    auto pullUnderWay = [&] {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(root / "Staging", error)) {
            if (entry.is_regular_file(error) && entry.file_size(error) > 1000) return true;
        }
        return false;
    };
    for (int i = 0; i < 60000 && !pullUnderWay(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(pullUnderWay());

    engine->prepareForTermination();
    EXPECT_FALSE(engine->leftWorkRunning());
    import.get();
    EXPECT_EQ(DZSDKConnection::devicesHeld(), 0);
    EXPECT_EQ(DZSDKCallbackShim::callbacksInFlight(), 0);
    engine.reset();
    DZSDKLibrary::setLogHandler(nullptr);

    std::lock_guard lock(*linesLock);
    auto logged = [&](const std::string& text) {
        return std::any_of(lines->begin(), lines->end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(logged("Release: SDK released in")) << "the teardown shut the SDK down";
    EXPECT_FALSE(logged("still held")) << "a device was still held when the SDK was released";
}

// The camera's clock read 02:10 and 02:40 on the night Berlin's clocks sprang
// forward: no such local time exists there, yet it is what the card lists.
// Imported into the photo library in Berlin, the ledger then lost, and the
// same card synced in New York: every file is found again under the key it
// was given, none imported twice.
TEST(SyncRoadEndToEnd, ReadingsInsideADaylightSavingGapAreFoundAgainInAnotherZoneAfterTheLedgerIsLost) {
    const auto root = roadFolder("vuva-gap-reading-road");
    std::ofstream(root / "card.txt") << "2024-03-31/DSC00001.ARW 70000 20240331T015000\n"
                                        "2024-03-31/DSC00002.ARW 70001 20240331T021000\n"
                                        "2024-03-31/DSC00003.ARW 70002 20240331T024000\n"
                                        "2024-03-31/DSC00004.ARW 70003 20240331T031000\n";
    std::string unavailable;
    const std::string address = camsim::testing::freeLoopbackAddress(22, unavailable);
    if (address.empty()) GTEST_SKIP() << unavailable;
    auto sim = std::make_unique<camsim::testing::SimProcess>(
        simArguments(root, address, {"--manifest", (root / "card.txt").string()}), "secret-pass");
    if (!sim->ready()) GTEST_SKIP() << "the simulated camera could not serve " << address << ":22: " << sim->readyLine();
    useLinkedSDK();

    auto library = std::make_shared<LocalPhotoLibrary>(root / "Photos Library", std::make_shared<testing::AgreeingUser>());
    library->setAuthorizationStatus(PhotoAccessLevel::readWrite, PhotoAuthorizationStatus::authorized);
    struct ZoneReset {
        ~ZoneReset() { Calendar::setCurrentTimeZone(std::nullopt); }
    } zoneReset;
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    const auto syncWith = [&](const fs::path& ledgerFile) {
        auto store = std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
        auto engine = photoLibraryEngine(root, ledgerFile, store, library);
        const auto camera = registerCamera(*store, "Sim", "02:00:5E:10:00:41", address, sim->fingerprint());
        engine->connect(camera.id);
        auto report = finalReport(engine->runImport(camera.id, options));
        engine->disconnect(camera.id);
        engine->prepareForTermination();
        return report;
    };
    const auto libraryAssets = [&] { return library->fetchAssets(PhotoFetchOptions{true, std::nullopt}).size(); };

    Calendar::setCurrentTimeZone("Europe/Berlin");
    const auto atHome = syncWith(root / "ledger.sqlite");
    ASSERT_TRUE(atHome.has_value());
    EXPECT_EQ(atHome->imported.size(), 4u);
    EXPECT_TRUE(atHome->failures.empty());
    EXPECT_EQ(libraryAssets(), 4u);

    // A ledger of its own: the one that recorded the import is lost.
    Calendar::setCurrentTimeZone("America/New_York");
    const auto abroad = syncWith(root / "ledger-after-the-loss.sqlite");
    ASSERT_TRUE(abroad.has_value());
    EXPECT_TRUE(abroad->imported.empty());
    EXPECT_EQ(abroad->alreadyPresent, 4);
    EXPECT_EQ(libraryAssets(), 4u);

    run([] { DZSDKLibrary::shutdown(); });
}

}  // namespace
}  // namespace tavo
