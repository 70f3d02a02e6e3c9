#pragma once

// The whole road a photo takes in the program, for the application's Qt tests:
// the simulated camera as a process on a loopback address of its own, reached
// through the SDK core and our network plug-in (VuvaCameraRemoteProvider), a
// real engine over a SQLite ledger and run history, and a folder destination
// in a temporary folder, or the Photos destination over a LocalPhotoLibrary
// there, access granted. One camera is registered and trusted. Tests make the
// models and windows on `engine()` and drive them as the user would.
//
// A test checks `ready()` first and skips with `unavailable()` when the
// machine cannot serve the camera (no free loopback address for port 22).

#include "TavoCore/CameraConfiguration.hpp"
#include "TavoRuntime/UUID.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace camsim::testing {
class SimulatorProcess;
}

namespace tavo {
class LocalPhotoLibrary;
class SQLiteImportLedger;
class SyncEngine;
}  // namespace tavo

namespace tavo::testing {

// Where the road delivers the camera's files.
enum class RoadDestination { folder, photoLibrary };

class RealCameraRoad {
public:
    // `cameraArguments`: the simulator's card and fault options ("--generate",
    // "--file-size", "--stall-after-bytes", ...); the state folder, address,
    // port and password are the road's. `name` names the temporary folder.
    explicit RealCameraRoad(std::vector<std::string> cameraArguments, const std::string& name = "real-road");
    // What tells one road's camera and computer from another's: the camera's
    // MAC address (another body of the same model), and the destination
    // folder when several roads deliver into one (each road has its own
    // ledger, so a second road on one camera is that camera after its ledger
    // was lost).
    struct Setup {
        std::string macAddress = "02:00:5E:10:00:48";
        std::optional<std::filesystem::path> destinationFolder = std::nullopt;
        // Where the engine delivers: the folder, or a photo library of the road's own.
        RoadDestination destination = RoadDestination::folder;
    };
    RealCameraRoad(std::vector<std::string> cameraArguments, const std::string& name, Setup setup);
    // Ends the engine (an orderly termination), the SDK and the camera.
    ~RealCameraRoad();
    RealCameraRoad(const RealCameraRoad&) = delete;
    RealCameraRoad& operator=(const RealCameraRoad&) = delete;

    bool ready() const { return ready_; }
    const std::string& unavailable() const { return unavailable_; }

    SyncEngine& engine() const { return *engine_; }
    const std::shared_ptr<SQLiteImportLedger>& ledger() const { return ledger_; }
    const UUID& cameraID() const { return camera_->id; }
    const CameraConfiguration& camera() const { return *camera_; }
    // The camera's own name, as the windows show it.
    static constexpr const char* cameraName = "Road Camera";
    // Where the folder destination puts the imported files (by capture day).
    const std::filesystem::path& destinationFolder() const { return destinationFolder_; }
    // The photo library the files go to; null for the folder destination.
    const std::shared_ptr<LocalPhotoLibrary>& photoLibrary() const { return photoLibrary_; }
    const std::filesystem::path& folder() const { return root_; }
    camsim::testing::SimulatorProcess& simulator() const { return *simulator_; }

    // The simulator's arguments for a card described by `lines` ("FOLDER/NAME
    // SIZE [YYYYMMDDThhmmss]"), kept as a manifest file named after `name` in
    // the test's home folder.
    static std::vector<std::string> manifestCard(const std::string& name, const std::vector<std::string>& lines);

    // Every regular file under the destination folder.
    std::vector<std::filesystem::path> importedFiles() const;

    // Imports the whole card through the engine as the first import of a
    // camera does (connect, import everything, disconnect) and waits until the
    // run is recorded; returns its run id (none when the run failed to start).
    // Syncs need one: they only run for a camera that imported before.
    std::optional<std::string> importEverything();

    // The camera as it is turned off and on again with another card or other
    // faults: same state folder, address and host key. False when it did not
    // come back (see unavailable()).
    bool restartCamera(std::vector<std::string> cameraArguments);
    // The camera loses power at once.
    void killCamera();

private:
    bool startCamera(const std::vector<std::string>& cameraArguments);

    std::filesystem::path root_;
    std::filesystem::path destinationFolder_;
    std::string address_;
    std::string unavailable_;
    bool ready_ = false;
    std::unique_ptr<camsim::testing::SimulatorProcess> simulator_;
    std::shared_ptr<SQLiteImportLedger> ledger_;
    std::shared_ptr<LocalPhotoLibrary> photoLibrary_;
    std::optional<CameraConfiguration> camera_;
    std::unique_ptr<SyncEngine> engine_;
};

}  // namespace tavo::testing
