/*
 * Builds the test road and tears it down. The constructor finds a loopback address with port 22
 * free and starts the simulator process there. It then switches the SDK to its linked functions
 * and wires a SyncEngine over one SQLite ledger, a staging folder, the camera provider and the
 * chosen destination, and registers one trusted camera. If the address or the simulator fails, it
 * returns early: ready() stays false and engine_ stays null, and the destructor and restartCamera
 * both check for that. importEverything drives one whole import and waits for the ledger to record
 * it, and restartCamera and killCamera act on the simulator process.
 */
#include "Pictavo/tests/support/RealCameraRoad.hpp"

#include "FolderDestination/FolderDestinationProvider.hpp"
#include "FolderDestination/SystemFolderFileManager.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "ImportPipeline/StagingArea.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "PhotosDestination/PhotosDestinationProvider.hpp"
#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"
#include "Platform/PhotoLibrary/tests/AgreeingUser.hpp"
#include "TavoCore/CameraLocator.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/DestinationStore.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"
#include "TavoService/SyncEngine.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/DZSDKLinkedFunctions.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>

namespace tavo::testing {

namespace fs = std::filesystem;

namespace {

// The simulator is started with this password and the registered camera's credentials carry the
// same one, so the two always match.
constexpr const char* roadCameraPassword = "road-pass";

// The simulated camera is where its configuration says.
class RoadLocator final : public CameraLocator {
public:
    // The MAC address and stop token are ignored: the answer is the endpoint already in the
    // configuration, so locating never leaves the simulator's address.
    std::optional<CameraEndpoint> locate(const MACAddress&, const std::optional<CameraEndpoint>& lastKnown,
                                         std::stop_token) override {
        return lastKnown;
    }
};

}  // namespace

// Delegates with a default Setup: the default MAC address, a "Pictures" folder under root_, and
// the folder destination.
RealCameraRoad::RealCameraRoad(std::vector<std::string> cameraArguments, const std::string& name)
    : RealCameraRoad(std::move(cameraArguments), name, Setup{}) {}

// destinationFolder_ is declared after root_, so root_ is already set when the default destination
// folder is derived from it.
RealCameraRoad::RealCameraRoad(std::vector<std::string> cameraArguments, const std::string& name, Setup setup)
    : root_(camsim::testing::freshDir(name)), destinationFolder_(setup.destinationFolder.value_or(root_ / "Pictures")) {
    // The core reaches a camera on port 22: a loopback address of our own where it is free.
    address_ = camsim::testing::freeLoopbackAddress(22, unavailable_);
    // An empty address means no loopback address had port 22 free; the road stays not ready and
    // has no engine.
    if (address_.empty()) return;
    // startCamera has put the reason in unavailable_.
    if (!startCamera(cameraArguments)) return;
    // This runs once the simulator answers and before the provider and engine that use the SDK are
    // made.
    useLinkedSDK();

    fs::create_directories(destinationFolder_);
    auto files = std::make_shared<SystemFolderFileManager>(Trash(root_ / "Trash"));
    auto folders = std::make_shared<FolderDestinationProvider>(FolderLayout::byCaptureDay, files);
    // The folder configuration is the default destination unless the photo-library branch below
    // replaces it.
    auto destination = folders->configuration(destinationFolder_);
    std::vector<std::shared_ptr<ImportDestinationProvider>> providers{folders};
    // The folder provider stays registered in this case; only the default destination moves to the
    // library's shared configuration.
    if (setup.destination == RoadDestination::photoLibrary) {
        photoLibrary_ = std::make_shared<LocalPhotoLibrary>(root_ / "Photos Library", std::make_shared<AgreeingUser>());
        photoLibrary_->setAuthorizationStatus(PhotoAccessLevel::readWrite, PhotoAuthorizationStatus::authorized);
        providers.push_back(std::make_shared<PhotosDestinationProvider>(photoLibrary_));
        destination = PhotosDestinationProvider::sharedDefaultConfiguration();
    }

    ledger_ = std::make_shared<SQLiteImportLedger>(root_ / "ledger.sqlite");
    auto store = std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
    auto destinations = std::make_shared<DestinationStore>(std::nullopt);
    // The same ledger object is passed twice, once as the import ledger and once as the run
    // history.
    engine_ = std::make_unique<SyncEngine>(store, ledger_, ledger_, StagingArea(root_ / "Staging"),
                                           CameraSourceRegistry({std::make_shared<VuvaCameraRemoteProvider>()}),
                                           ImportDestinationRegistry(providers), destinations, destination,
                                           std::make_shared<RoadLocator>(), PresencePolicy{});

    // Registered and trusted, as after the user accepted its key.
    camera_ = VuvaCameraRemoteProvider::makeConfiguration(
        std::string(cameraName), "VCE-7M4", *MACAddress::parse(setup.macAddress), address_,
        CameraCredentials{std::string("admin"), std::string(roadCameraPassword), simulator_->fingerprint()});
    store->add(ConfiguredCamera{*camera_, SyncSettings{}, Date{}});
    engine_->setEnabled(true);
    // Only set once every step above has succeeded.
    ready_ = true;
}

// The engine gets an orderly termination before it is freed, the SDK is shut down only after that,
// and the simulator goes last; with no engine, the SDK was never set up and only the simulator is
// dropped.
RealCameraRoad::~RealCameraRoad() {
    if (engine_) {
        engine_->prepareForTermination();
        engine_.reset();
        run([] { DZSDKLibrary::shutdown(); });
    }
    simulator_.reset();
}

bool RealCameraRoad::startCamera(const std::vector<std::string>& cameraArguments) {
    // The road's own options come first and the caller's are appended after them; the state folder
    // stays the same across restarts.
    std::vector<std::string> arguments{"--state", (root_ / "camera").string(), "--address", address_, "--ssh-port", "22"};
    arguments.insert(arguments.end(), cameraArguments.begin(), cameraArguments.end());
    // Destroys any earlier simulator before a new one claims the same address and port.
    simulator_.reset();
    simulator_ = std::make_unique<camsim::testing::SimulatorProcess>(VUVA_CAMERA_SIM_PATH, arguments, roadCameraPassword);
    if (simulator_->ready()) return true;
    unavailable_ = "the simulated camera could not serve " + address_ + ":22: " + simulator_->readyLine();
    return false;
}

bool RealCameraRoad::restartCamera(std::vector<std::string> cameraArguments) {
    simulator_->terminate();
    // Ready only if the camera came back and the road has an engine, so a road whose construction
    // stopped early stays not ready.
    ready_ = startCamera(cameraArguments) && engine_ != nullptr;
    return ready_;
}

void RealCameraRoad::killCamera() { simulator_->kill(); }

std::vector<fs::path> RealCameraRoad::importedFiles() const {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(destinationFolder_)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
}

std::optional<std::string> RealCameraRoad::importEverything() {
    // The newest run before the import, kept so that an old record is not mistaken for the new
    // one.
    const auto before = ledger_->runs(1);
    engine_->connect(camera_->id);
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    auto stream = engine_->runImport(camera_->id, options, RunRecord::Kind::import);
    // Drains every event of the run; the loop ends when the stream does.
    while (stream.next()) {
    }
    // The record is written after the run's last event.
    const auto recorded = [&] {
        const auto runs = ledger_->runs(1);
        // A new record counts when the ledger went from no runs to one, or when the newest run id
        // differs from the one saved before.
        return !runs.empty() && (before.empty() || runs.front().runID != before.front().runID);
    };
    // Waits up to 120 s; the camera is disconnected whether or not the record showed up.
    const bool done = processEventsUntil(recorded, std::chrono::seconds(120));
    engine_->disconnect(camera_->id);
    if (!done) return std::nullopt;
    return ledger_->runs(1).front().runID;
}

std::vector<std::string> RealCameraRoad::manifestCard(const std::string& name, const std::vector<std::string>& lines) {
    // HOME points into the test home, so the manifest lands there; trunc overwrites an earlier
    // manifest with the same name.
    const fs::path file = fs::path(std::getenv("HOME")) / (name + ".manifest");
    std::ofstream out(file, std::ios::trunc);
    for (const auto& line : lines) out << line << '\n';
    return {"--manifest", file.string()};
}

}  // namespace tavo::testing
