#pragma once

// The composition root: builds every long-lived service of the application
// once, at start, on the main thread: file logging, the service client, the
// import ledger and run history, the staging area, the camera and destination
// stores, the registries, the camera locators, the presence policy and the one
// SyncEngine. Start-up never fails: a ledger or camera file that cannot be used
// is replaced by memory, and a destination file that cannot be read leaves no
// destination in force (imports wait for a choice; the built-in default is no
// stand-in for it); each is named in startupNotes() and damagedFiles(). It then
// moves a legacy single-camera setup into the camera store once, and forwards
// sleep, wake and LAN path changes to the presence monitor while the engine is
// on. It has no teardown of its own: the delegate tears the engine down at quit.

#include "Pictavo/Models/DamagedFileNotice.hpp"
#include "Pictavo/Models/MainThread.hpp"
#include "Pictavo/PlatformSleepWake.hpp"
#include "TavoBackend/BackendClient.hpp"
#include "TavoRuntime/AsyncStream.hpp"
#include "TavoRuntime/UserDefaults.hpp"
#include "TavoService/SyncEngine.hpp"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavo {

class LocalPhotoLibrary;
class PhotoLibraryPrompt;
class SecItemStore;

// What the composition root takes from its surroundings; empty members take
// the desktop's own services. Tests give fakes.
struct AppServicesSeams {
    // Where "Pictavo.cameraSetup" is read from (and removed once moved or set aside).
    std::shared_ptr<UserDefaults> defaults;
    // The keychain behind the camera passwords.
    std::shared_ptr<SecItemStore> keychain;
    // The questions our photo library puts to the user.
    std::shared_ptr<PhotoLibraryPrompt> photoPrompt;
    // Sleep and wake notifications (logind).
    std::shared_ptr<SleepWakeNotifications> sleepWake;
    // A new subscription to the LAN path state (the first state, then changes).
    std::function<AsyncStream<bool>()> lanAvailability;
};

class AppServices : public QObject {
    Q_OBJECT
public:
    // The legacy single-camera setup kept under "Pictavo.cameraSetup": six
    // required string members; others are ignored.
    struct LegacySetup {
        std::string modelCode;
        std::string macAddress;
        std::string ipAddress;
        std::string username;
        std::string password;
        std::string fingerprint;

        // None when the data is no JSON object with six string members.
        static std::optional<LegacySetup> decode(const nlohmann::json& stored);

        // The stored data, in the form it was stored in, with its plaintext
        // password taken out: an empty "password" where it was a text (so a
        // setup that could move still can, without it), no "password" member
        // where it was anything else. None when there is no password to take.
        static std::optional<nlohmann::json> withoutPassword(const nlohmann::json& stored);
    };

    static constexpr const char* legacySetupKey = "Pictavo.cameraSetup";
    static constexpr const char* cameraKeychainService = "com.kelstra.Pictavo.camera";

    explicit AppServices(AppServicesSeams seams = {}, QObject* parent = nullptr);
    ~AppServices() override;

    SyncEngine& engine() const { return *engine_; }
    const BackendClient& client() const { return *client_; }
    // One sentence per fallback taken or migration outcome, in order.
    const std::vector<std::string>& startupNotes() const { return startupNotes_; }
    // The files that could not be used, in the order ledger, cameras, destination.
    const std::vector<DamagedFileNotice>& damagedFiles() const { return damagedFiles_; }

    // The ledger object the engine was given as its run history.
    const std::shared_ptr<RunHistory>& history() const { return history_; }
    // Our photo library; null when it could not be opened.
    const std::shared_ptr<LocalPhotoLibrary>& photoLibrary() const { return photoLibrary_; }
    // The questions the photo library puts to the user.
    const std::shared_ptr<PhotoLibraryPrompt>& photoPrompt() const { return seams_.photoPrompt; }

    // Forwarding state, for tests and diagnostics.
    std::size_t signalObserverCount() const { return signalObservers_.size(); }
    bool isFollowingLANPath() const { return pathTask_.joinable(); }

private:
    void migrateLegacySetupIfNeeded();
    void setLegacySetupAside(const std::string& reason);
    void settleLegacySetup();
    void forgetLegacyPassword(const nlohmann::json& stored, const std::string& reason);
    void forwardSystemSignals(bool on);

    AppServicesSeams seams_;
    std::unique_ptr<BackgroundTasks> signalTasks_;
    std::shared_ptr<RunHistory> history_;
    std::shared_ptr<LocalPhotoLibrary> photoLibrary_;
    std::unique_ptr<SyncEngine> engine_;
    std::optional<BackendClient> client_;
    std::vector<std::string> startupNotes_;
    std::vector<DamagedFileNotice> damagedFiles_;
    std::unique_ptr<StreamFollower<EngineEvent>> engineWatcher_;
    std::vector<SleepWakeNotifications::Token> signalObservers_;
    std::jthread pathTask_;
};

}  // namespace tavo
