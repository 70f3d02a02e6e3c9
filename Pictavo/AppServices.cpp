#include "Pictavo/AppServices.hpp"

#include "FolderDestination/FolderDestinationProvider.hpp"
#include "ImportPipeline/InMemoryImportLedger.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "ImportPipeline/StagingArea.hpp"
#include "NetworkDiscovery/LANPathWatcher.hpp"
#include "NetworkDiscovery/MACAddressLocator.hpp"
#include "NetworkDiscovery/SSDPLocator.hpp"
#include "PhotosDestination/PhotosDestinationProvider.hpp"
#include "Pictavo/PictavoLog.hpp"
#include "Pictavo/PlatformPhotoPrompt.hpp"
#include "Platform/Keychain/SecItemStore.hpp"
#include "Platform/PhotoLibrary/LocalPhotoLibrary.hpp"
#include "TavoBackend/BackendConfiguration.hpp"
#include "TavoBackend/ClientIdentity.hpp"
#include "TavoCore/ChainedCameraLocator.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/FileLogWriter.hpp"
#include "TavoRuntime/Base64.hpp"
#include "TavoRuntime/UnicodeText.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/DestinationStore.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"
#include "TavoService/KeychainCredentialStore.hpp"
#include "VuvaCameraRemote/DZSDKLinkedFunctions.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <chrono>

namespace tavo {
namespace {

using namespace std::chrono_literals;

// Trims tabs and space separators at both ends, keeping line breaks.
std::string trimmingWhitespaces(std::string_view text) {
    auto isBlankAt = [&](std::int32_t offset, std::int32_t& next) {
        UChar32 c = 0;
        next = offset;
        U8_NEXT(text.data(), next, static_cast<std::int32_t>(text.size()), c);
        return c >= 0 && u_isblank(c);
    };
    std::int32_t start = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t next = 0;
    while (start < length && isBlankAt(start, next)) start = next;
    std::int32_t end = start;
    std::int32_t lastKept = start;
    while (end < length) {
        const bool blank = isBlankAt(end, next);
        end = next;
        if (!blank) lastKept = end;
    }
    return std::string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(lastKept - start)));
}

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// A photo library that could not be opened: every access is refused, so the
// Photos destination reports itself unavailable instead of crashing.
class ClosedPhotoLibrary final : public PhotoLibrary {
public:
    explicit ClosedPhotoLibrary(std::string reason) : reason_(std::move(reason)) {}
    PhotoAuthorizationStatus authorizationStatus(PhotoAccessLevel) override { return PhotoAuthorizationStatus::restricted; }
    void requestAuthorization(PhotoAccessLevel, AuthorizationHandler handler) override {
        worker_ = std::jthread([handler = std::move(handler)] { handler(PhotoAuthorizationStatus::restricted); });
    }
    std::vector<PhotoAsset> fetchAssets(const PhotoFetchOptions&) override { return {}; }
    std::vector<PhotoAsset> fetchAssetsWithLocalIdentifiers(const std::vector<std::string>&) override { return {}; }
    std::vector<PhotoAssetResource> assetResources(const PhotoAsset&) override { return {}; }
    void performChanges(ChangeBlock, CompletionHandler completion) override {
        worker_ = std::jthread([completion = std::move(completion), reason = reason_] {
            completion(false, PhotoLibraryError{std::string(PhotoLibraryError::photosErrorDomain), storageFailed, reason});
        });
    }

private:
    std::string reason_;
    std::jthread worker_;
};

}  // namespace

namespace {

// The legacy setup is stored as data: the JSON text itself, as a string or as
// Base64 of it; an object written directly is taken as well. The form is kept
// so the setup can be written back as it was found.
struct StoredLegacySetup {
    enum class Form { object, text, base64 };
    nlohmann::json object;
    Form form = Form::object;

    static StoredLegacySetup parse(const nlohmann::json& stored) {
        if (!stored.is_string()) return {stored, Form::object};
        const auto& text = stored.get_ref<const std::string&>();
        auto object = nlohmann::json::parse(text, nullptr, false);
        if (!object.is_discarded()) return {std::move(object), Form::text};
        const auto bytes = base64Decode(text);
        if (!bytes) return {nlohmann::json(), Form::text};
        object = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
        return {object.is_discarded() ? nlohmann::json() : std::move(object), Form::base64};
    }

    nlohmann::json stored() const {
        switch (form) {
            case Form::object: return object;
            case Form::text: return object.dump();
            case Form::base64: {
                const std::string text = object.dump();
                return base64Encode(Bytes(text.begin(), text.end()));
            }
        }
        return object;
    }
};

}  // namespace

std::optional<AppServices::LegacySetup> AppServices::LegacySetup::decode(const nlohmann::json& stored) {
    const nlohmann::json object = StoredLegacySetup::parse(stored).object;
    if (!object.is_object()) return std::nullopt;
    auto member = [&](const char* key) -> std::optional<std::string> {
        const auto found = object.find(key);
        if (found == object.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto modelCode = member("modelCode");
    auto macAddress = member("macAddress");
    auto ipAddress = member("ipAddress");
    auto username = member("username");
    auto password = member("password");
    auto fingerprint = member("fingerprint");
    if (!modelCode || !macAddress || !ipAddress || !username || !password || !fingerprint) return std::nullopt;
    return LegacySetup{*modelCode, *macAddress, *ipAddress, *username, *password, *fingerprint};
}

std::optional<nlohmann::json> AppServices::LegacySetup::withoutPassword(const nlohmann::json& stored) {
    auto setup = StoredLegacySetup::parse(stored);
    if (!setup.object.is_object()) return std::nullopt;
    const auto password = setup.object.find("password");
    if (password == setup.object.end()) return std::nullopt;
    if (password->is_string()) {
        if (password->get_ref<const std::string&>().empty()) return std::nullopt;
        *password = "";
    } else {
        setup.object.erase(password);
    }
    return setup.stored();
}

AppServices::AppServices(AppServicesSeams seams, QObject* parent)
    : QObject(parent),
      seams_(std::move(seams)),
      signalTasks_(std::make_unique<BackgroundTasks>()) {
    if (!seams_.defaults) seams_.defaults = UserDefaults::standard();
    if (!seams_.keychain) seams_.keychain = SecItemStore::shared();
    if (!seams_.photoPrompt) seams_.photoPrompt = std::make_shared<PlatformPhotoPrompt>();
    if (!seams_.sleepWake) seams_.sleepWake = std::make_shared<LogindSleepWake>();
    if (!seams_.lanAvailability) seams_.lanAvailability = [] { return LANPathWatcher::availability(); };

    // The camera bridge calls the SDK core through a table that is empty until
    // it is set: fill it before anything below can reach a camera.
    useLinkedSDK();

    std::vector<std::string> notes;

    // 2. File logging, in "Logs" beside the ledger.
    const auto logFolder = SQLiteImportLedger::defaultFileURL().parent_path() / "Logs";
    auto& writer = FileLogWriter::shared();
    writer.configure(logFolder);
    TAVO_LOG_INFO(appLog(), "init()",
                  fmt::format("Log directory: {}; file logging {}", logFolder.string(), writer.isEnabled() ? "on" : "off"));

    // 3. The service client; one ephemeral session per request.
    client_.emplace(BackendConfiguration::standard(), ClientIdentity::current(), &URLSessionConfiguration::ephemeral);

    // 4. Ledger and run history: one object for both.
    std::shared_ptr<ImportLedger> ledger;
    bool ledgerIsSQLite = false;
    try {
        auto sqlite = std::make_shared<SQLiteImportLedger>(SQLiteImportLedger::defaultFileURL());
        history_ = sqlite;
        ledger = sqlite;
        ledgerIsSQLite = true;
    } catch (const std::exception& error) {
        auto memory = std::make_shared<InMemoryImportLedger>();
        history_ = memory;
        ledger = memory;
        DamagedFileNotice damaged{DamagedFileNotice::File::ledger, SQLiteImportLedger::defaultFileURL(), error.what()};
        TAVO_LOG_ERROR(appLog(), "init()", fmt::format("Ledger database unavailable, using memory only: {}", error.what()));
        notes.push_back(damaged.note());
        damagedFiles_.push_back(std::move(damaged));
    }

    // 5. Staging, cleared of runs a crash left behind.
    StagingArea staging;
    staging.purgeStaleRuns(86400);

    // 6. Cameras; a file that cannot be read is left alone and nothing of this
    // run reaches it or the keychain.
    std::shared_ptr<CameraStore> cameras;
    const auto camerasFile = CameraStore::defaultFileURL();
    try {
        cameras = std::make_shared<CameraStore>(
            camerasFile, std::make_shared<KeychainCredentialStore>(cameraKeychainService, seams_.keychain));
    } catch (const std::exception& error) {
        DamagedFileNotice damaged{DamagedFileNotice::File::cameras, camerasFile.value_or("cameras.json"), error.what()};
        TAVO_LOG_ERROR(appLog(), "init()", fmt::format("Camera settings file unreadable, using memory only: {}", error.what()));
        notes.push_back(damaged.note());
        damagedFiles_.push_back(std::move(damaged));
        cameras = std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
    }

    // 7. The chosen destination. A file that exists but cannot be read is no
    // choice: the built-in default must not take its place, or a sync would
    // import the whole card a second time into a destination never chosen.
    // The store keeps the file's path, reports it damaged and leaves the file
    // as it is until the user chooses again.
    std::shared_ptr<DestinationStore> destinations;
    const auto destinationFile = DestinationStore::defaultFileURL();
    try {
        destinations = std::make_shared<DestinationStore>(destinationFile);
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(appLog(), "init()",
                       fmt::format("Destination settings file unreadable, imports wait until a destination is chosen: {}",
                                   error.what()));
        // Only a file that exists can fail to be read, so there is a path.
        destinations = std::make_shared<DestinationStore>(*destinationFile, DestinationStore::Damaged{error.what()});
        DamagedFileNotice damaged{DamagedFileNotice::File::destination, *destinationFile, error.what()};
        notes.push_back(damaged.note());
        damagedFiles_.push_back(std::move(damaged));
    }

    // 8. Camera sources: the vendor's cameras with their default settings.
    CameraSourceRegistry registry{{std::make_shared<VuvaCameraRemoteProvider>(VuvaCameraRemoteSource::Settings())}};

    // 9. Destinations: our photo library first, then a folder by capture day.
    std::shared_ptr<PhotoLibrary> library;
    try {
        photoLibrary_ = std::make_shared<LocalPhotoLibrary>(LocalPhotoLibrary::defaultFolder(), seams_.photoPrompt);
        library = photoLibrary_;
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(appLog(), "init()", fmt::format("Photos library unavailable: {}", error.what()));
        library = std::make_shared<ClosedPhotoLibrary>(error.what());
    }
    ImportDestinationRegistry destinationRegistry{{std::make_shared<PhotosDestinationProvider>(library),
                                                   std::make_shared<FolderDestinationProvider>(FolderLayout::byCaptureDay)}};

    // 10. Locators, asked in this order.
    auto locator = std::make_shared<ChainedCameraLocator>(std::vector<std::shared_ptr<CameraLocator>>{
        std::make_shared<MACAddressLocator>(Seconds(2), std::uint16_t{80}),
        std::make_shared<SSDPLocator>(Seconds(3), Seconds(2)),
        std::make_shared<LastKnownEndpointLocator>(),
    });

    // 11. Presence schedule.
    PresencePolicy policy;
    policy.readyInterval = 15s;
    policy.onNetworkInterval = 20s;
    policy.absentInitialInterval = 30s;
    policy.absentMaximumInterval = 300s;
    policy.absentBackoffFactor = 2.0;
    policy.missesBeforeAbsent = 2;
    policy.thoroughAfterMisses = 3;
    policy.thoroughMinimumSpacing = 300s;

    // 12. The engine.
    engine_ = std::make_unique<SyncEngine>(cameras, ledger, history_, std::move(staging), std::move(registry),
                                           std::move(destinationRegistry), destinations,
                                           PhotosDestinationProvider::sharedDefaultConfiguration(), locator, policy);

    // 13.
    startupNotes_ = std::move(notes);

    // 14.
    TAVO_LOG_INFO(appLog(), "init()",
                  fmt::format("Engine built: {} camera(s) configured, destination {}, ledger {}", cameras->cameras().size(),
                              destinations->damagedFile()
                                  ? std::string("none until one is chosen (its settings file is damaged)")
                                  : engine_->currentDestination()->displayName() +
                                        (destinations->destination() ? "" : " (default)"),
                              ledgerIsSQLite ? "SQLite" : "in memory"));

    // 15.
    migrateLegacySetupIfNeeded();

    // 16. Subscribed here, so no switch of the engine after start-up is missed.
    engineWatcher_ = std::make_unique<StreamFollower<EngineEvent>>(this, engine_->events(), [this](EngineEvent event) {
        if (const auto* enabled = event.getIf<EngineEvent::EnabledChanged>()) forwardSystemSignals(enabled->isEnabled);
    });
}

AppServices::~AppServices() {
    engineWatcher_.reset();
    for (const auto token : signalObservers_) seams_.sleepWake->removeObserver(token);
    if (pathTask_.joinable()) pathTask_.request_stop();
    pathTask_ = {};
    signalTasks_.reset();
}

void AppServices::migrateLegacySetupIfNeeded() {
    constexpr const char* function = "migrateLegacySetupIfNeeded()";
    const auto stored = seams_.defaults->object(legacySetupKey);
    if (!stored) return;
    const auto& store = engine_->store();
    // A store kept in memory would lose the camera at quit, and the setup with
    // it: the setup stays whole for a launch whose camera file can be read.
    if (!store->fileURL()) {
        TAVO_LOG_NOTICE(appLog(), function,
                        "The legacy camera setup is not moved while the camera store is kept in memory only; it "
                        "stays in the settings for the next launch");
        return;
    }
    // The camera file remembers a setup once moved or set aside, so it never
    // comes back after the user removed its camera, even when the settings
    // could not be written at the time and still hold it.
    if (store->legacySetupSettled()) return setLegacySetupAside("it was moved or set aside before");
    if (!store->isEmpty()) {
        settleLegacySetup();
        return setLegacySetupAside("cameras are already set up");
    }
    const auto setup = LegacySetup::decode(*stored);
    if (!setup) return forgetLegacyPassword(*stored, "it cannot be read");
    const auto mac = MACAddress::parse(setup->macAddress);
    if (!mac) return forgetLegacyPassword(*stored, "its MAC address is not valid");

    const auto model = trimmingWhitespaces(setup->modelCode);
    const auto host = nonEmpty(trimmingWhitespaces(setup->ipAddress));
    const CameraCredentials credentials{nonEmpty(setup->username), nonEmpty(setup->password),
                                        nonEmpty(std::string(trimmingWhitespaceAndNewlines(setup->fingerprint)))};
    const auto configuration = VuvaCameraRemoteProvider::makeConfiguration(std::nullopt, model, *mac, host, credentials);
    const ConfiguredCamera camera{configuration, SyncSettings{}, Clock::system()->now()};
    try {
        store->add(camera);
    } catch (const std::exception& error) {
        // The store may have kept the camera without its password. Take it out
        // again, so the store stays empty and the move is tried whole at the next
        // launch; otherwise the setup would never move and its password would
        // stay in the defaults.
        if (store->camera(configuration.id)) {
            try {
                store->remove(configuration.id);
            } catch (const std::exception& undo) {
                TAVO_LOG_ERROR(appLog(), function,
                               fmt::format("Could not take the half-moved camera out of the store: {}", undo.what()));
            }
        }
        startupNotes_.push_back(
            fmt::format("Could not move the saved camera setup into the camera store: {}", error.what()));
        TAVO_LOG_ERROR(appLog(), function,
                       fmt::format("Could not move the legacy camera setup into the store: {}", error.what()));
        return;
    }
    settleLegacySetup();
    // The camera is safe in the store either way; a setup left in the file only
    // loses its password at the next launch, which finds it settled.
    if (!seams_.defaults->removeObject(legacySetupKey)) {
        startupNotes_.push_back(fmt::format(
            "Moved the saved setup for {} into the camera store, but could not remove the old setup with its "
            "password from {}; this is tried again at the next launch",
            configuration.displayName, seams_.defaults->file().string()));
        TAVO_LOG_ERROR(appLog(), function,
                       fmt::format("Moved the legacy single-camera setup for {} into the camera store, but the settings "
                                   "file {} could not be written: the old setup and its password are still in it",
                                   configuration.displayName, seams_.defaults->file().string()));
        return;
    }
    startupNotes_.push_back(
        fmt::format("Moved the saved setup for {} into the camera store", configuration.displayName));
    TAVO_LOG_NOTICE(appLog(), function,
                    fmt::format("Moved the legacy single-camera setup for {} into the camera store",
                                configuration.displayName));
}

// Cameras set up without the old setup, or the setup moved already: it is not
// wanted, now or after the user removes those cameras, so it goes whole,
// password and all.
void AppServices::setLegacySetupAside(const std::string& reason) {
    constexpr const char* function = "migrateLegacySetupIfNeeded()";
    if (!seams_.defaults->removeObject(legacySetupKey)) {
        TAVO_LOG_ERROR(appLog(), function,
                       fmt::format("The legacy camera setup is not moved ({}), and it could not be removed from {}: "
                                   "the file could not be written; this is tried again at the next launch",
                                   reason, seams_.defaults->file().string()));
        return;
    }
    TAVO_LOG_NOTICE(appLog(), function, "Removed the legacy camera setup, which is not moved: " + reason);
}

// Written before the setup leaves the settings; a failed write stays marked
// in the store and goes into the camera file with its next write.
void AppServices::settleLegacySetup() {
    try {
        engine_->store()->settleLegacySetup();
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(appLog(), "migrateLegacySetupIfNeeded()",
                       fmt::format("Could not record in the camera file that the legacy camera setup is settled: {}",
                                   error.what()));
    }
}

// A setup that can never be moved keeps what the user may still want of it,
// but not its password in plain text.
void AppServices::forgetLegacyPassword(const nlohmann::json& stored, const std::string& reason) {
    constexpr const char* function = "migrateLegacySetupIfNeeded()";
    const auto stripped = LegacySetup::withoutPassword(stored);
    if (!stripped) return;
    if (!seams_.defaults->set(legacySetupKey, *stripped)) {
        TAVO_LOG_ERROR(appLog(), function,
                       fmt::format("The legacy camera setup is not moved ({}), and its password could not be removed "
                                   "from {}: the file could not be written",
                                   reason, seams_.defaults->file().string()));
        return;
    }
    TAVO_LOG_NOTICE(appLog(), function,
                    fmt::format("Removed the password from the legacy camera setup, which is not moved: {}", reason));
}

void AppServices::forwardSystemSignals(bool on) {
    constexpr const char* function = "forwardSystemSignals(_:)";
    for (const auto token : signalObservers_) seams_.sleepWake->removeObserver(token);
    signalObservers_.clear();
    if (pathTask_.joinable()) pathTask_.request_stop();
    pathTask_ = {};

    if (!on) {
        TAVO_LOG_INFO(appLog(), function, "System signal forwarding stopped");
        return;
    }
    TAVO_LOG_INFO(appLog(), function,
                  "System signal forwarding started: sleep, wake, and LAN path changes go to presence");

    // Each sleep or wake signal travels on a worker of its own; the handler
    // returns at once.
    auto forward = [this, function](const char* line, PresenceSignal signal) {
        return [this, function, line, signal] {
            TAVO_LOG_NOTICE(appLog(), function, line);
            signalTasks_->start([engine = engine_.get(), signal](std::stop_token) { engine->presence().signal(signal); });
        };
    };
    signalObservers_.push_back(seams_.sleepWake->addObserver(
        SleepWakeEvent::willSleep, forward("System will sleep", PresenceSignal::systemWillSleep)));
    signalObservers_.push_back(
        seams_.sleepWake->addObserver(SleepWakeEvent::didWake, forward("System woke", PresenceSignal::systemWoke)));

    // LAN states reach the monitor one at a time, in order.
    pathTask_ = std::jthread([stream = seams_.lanAvailability(), engine = engine_.get(), function](
                                 std::stop_token stop) mutable {
        while (auto available = stream.next(stop)) {
            if (stop.stop_requested()) return;
            TAVO_LOG_NOTICE(appLog(), function, fmt::format("LAN path {}", *available ? "available" : "unavailable"));
            engine->presence().signal(*available ? PresenceSignal::networkAvailable : PresenceSignal::networkUnavailable);
        }
    });
}

}  // namespace tavo
