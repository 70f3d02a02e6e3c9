/*
 * Keeps the configured cameras in memory behind `mutex_`, mirrors them to a pretty-printed JSON
 * file, and holds their passwords only in the `CredentialStore`. Construction reads the file and
 * fills each camera's password from the credentials. Every list change builds a copy, writes it
 * with `persist`, and only then replaces `state_`. Subscribers to `changes()` get a `Signal` once
 * the lock is released. Password writes follow the list change, outside the lock.
 */
#include "TavoService/CameraStore.hpp"

#include "TavoService/ConfigurationFile.hpp"

#include "TavoLogging/AppLogger.hpp"
#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoRuntime/AtomicFile.hpp"
#include "TavoRuntime/JSONCoding.hpp"
#include "TavoRuntime/UnicodeText.hpp"
#include "TavoService/TavoServiceLog.hpp"

#include <algorithm>

namespace tavo {
namespace {

namespace fs = std::filesystem;

constexpr CodingOptions kCameraCoding{DateCoding::iso8601};
// Slashes are escaped as "\/" because `withoutEscapingSlashes` is false.
constexpr OutputFormatting kCameraFormatting{.prettyPrinted = true, .withoutEscapingSlashes = false};

// Read leniently by `decodeCameraFile` and written only when true.
constexpr const char* kLegacySetupSettled = "legacySetupSettled";

struct CameraFile {
    std::int64_t version = 1;
    std::vector<ConfiguredCamera> cameras;
    bool legacySetupSettled = false;
};

std::string encodeCameraFile(const std::vector<ConfiguredCamera>& cameras, bool legacySetupSettled) {
    const Encoder encoder(kCameraCoding);
    Json document = Json::object();
    // The version written is always 1, whatever version was read.
    document["version"] = 1;
    document["cameras"] = encoder.encode(cameras);
    if (legacySetupSettled) document[kLegacySetupSettled] = true;
    return writeJSON(document, kCameraFormatting);
}

CameraFile decodeCameraFile(std::string_view text) {
    const Json json = parseJSON(text);
    const Decoder decoder(json, {}, kCameraCoding);
    const RecordDecoder record = decoder.record("CameraFile");
    // "version" and "cameras" are required, so a file lacking either fails to decode. The flag
    // keeps its default false until set below.
    CameraFile file{record.decode<std::int64_t>("version"), record.decode<std::vector<ConfiguredCamera>>("cameras")};
    // Only a plain true counts; anything else there must not cost the cameras.
    const auto settled = json.find(kLegacySetupSettled);
    // Read from the raw JSON, not through `record`, so a wrong type there is treated as false
    // instead of raising a `DecodingError`.
    file.legacySetupSettled = settled != json.end() && settled->is_boolean() && settled->get<bool>();
    return file;
}

// The identity's ledger key, used in log lines and duplicate errors.
std::string keyOf(const ConfiguredCamera& camera) { return camera.configuration.identity.ledgerKey(); }

std::string endpointText(const std::optional<CameraEndpoint>& endpoint, const char* none) {
    return endpoint ? endpoint->description() : none;
}

const char* flag(bool value) { return value ? "true" : "false"; }

// What an update changed, for its log line.
std::string describeChanges(const ConfiguredCamera& old, const ConfiguredCamera& now) {
    std::vector<std::string> parts;
    const auto& a = old.configuration;
    const auto& b = now.configuration;
    // Names are compared with `textEqual`, so a change in Unicode normalization alone is not
    // reported.
    if (!textEqual(a.displayName, b.displayName)) parts.push_back("name " + a.displayName + " to " + b.displayName);
    if (a.lastKnownEndpoint != b.lastKnownEndpoint) {
        parts.push_back("address " + endpointText(a.lastKnownEndpoint, "none") + " to " +
                        endpointText(b.lastKnownEndpoint, "none"));
    }
    if (!optionalTextEqual(a.credentials.username, b.credentials.username)) parts.push_back("username changed");
    if (!optionalTextEqual(a.credentials.password, b.credentials.password)) parts.push_back("password changed");
    if (!optionalTextEqual(a.credentials.trustedHostFingerprint, b.credentials.trustedHostFingerprint)) {
        parts.push_back("trusted fingerprint changed");
    }
    if (old.sync != now.sync) {
        const auto& s = now.sync;
        parts.push_back(std::string("sync settings: videos ") + flag(s.includeVideos) + ", pairing " +
                        std::string(rawValue(s.pairing)) + ", review " + flag(s.reviewBeforeImport) + ", automatic " +
                        flag(s.syncAutomatically));
    }
    if (parts.empty()) return "nothing differs";
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i) text += "; " + parts[i];
    return text;
}

}  // namespace

std::optional<fs::path> CameraStore::defaultFileURL() {
    try {
        // If `applicationSupport` throws, the store runs without a file, and `persist` then writes
        // nothing.
        return ApplicationFolders::applicationSupport() / "cameras.json";
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(storeLog(), "defaultFileURL",
                       std::string("The application folder could not be made: ") + error.what() +
                           ". Settings are kept in memory only");
        return std::nullopt;
    }
}

CameraStore::CameraStore(std::optional<fs::path> fileURL, std::shared_ptr<CredentialStore> credentials)
    : fileURL_(std::move(fileURL)), credentials_(std::move(credentials)) {
    constexpr const char* label = "init(fileURL:credentials:)";
    CameraFile file;
    // When this returns false, the store starts with an empty list and the flag false.
    if (!loadConfigurationFile(fileURL_, {"camera", "starting with no cameras"}, label,
                               [&](std::string_view contents) { file = decodeCameraFile(contents); })) {
        return;
    }
    const std::string path = fileURL_->string();

    std::string entries;
    for (const auto& camera : file.cameras) {
        if (!entries.empty()) entries += ", ";
        entries += camera.configuration.displayName + " [" + keyOf(camera) + "]";
    }
    TAVO_LOG_INFO(storeLog(), label,
                  "Loaded " + std::to_string(file.cameras.size()) + " camera(s) from " + path + " (file version " +
                      std::to_string(file.version) + "): " + entries);

    for (auto& camera : file.cameras) {
        const std::string& name = camera.configuration.displayName;
        // Any password found in the file is discarded first, so only the credential store supplies
        // one, and a failed read leaves none.
        camera.configuration.credentials.password.reset();
        try {
            camera.configuration.credentials.password = credentials_->password(camera.id());
        } catch (const std::exception& error) {
            // Losing every camera to one locked keyring would lose the user's
            // edits at quit; the password can be entered again.
            TAVO_LOG_ERROR(storeLog(), label,
                           "Password for " + name + " could not be read: " + error.what() +
                               ". The camera is loaded without it");
            continue;
        }
        TAVO_LOG_DEBUG(storeLog(), label,
                       name + ": password " + (camera.configuration.credentials.password ? "loaded" : "not stored"));
    }
    // Assigned without the lock, since no other thread can reach the object during construction.
    state_ = std::move(file.cameras);
    legacySetupSettled_ = file.legacySetupSettled;
}

std::vector<ConfiguredCamera> CameraStore::cameras() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers never touch `state_` outside the lock.
    return state_;
}

bool CameraStore::isEmpty() const {
    std::lock_guard lock(mutex_);
    return state_.empty();
}

std::optional<ConfiguredCamera> CameraStore::camera(const UUID& id) const {
    std::lock_guard lock(mutex_);
    for (const auto& camera : state_) {
        if (camera.id() == id) return camera;
    }
    return std::nullopt;
}

std::optional<ConfiguredCamera> CameraStore::camera(const CameraIdentity& identity) const {
    std::lock_guard lock(mutex_);
    for (const auto& camera : state_) {
        if (camera.configuration.identity == identity) return camera;
    }
    return std::nullopt;
}

// Each successful change sends one `Signal`; subscribers re-read the list to see what changed.
AsyncStream<Signal> CameraStore::changes() { return broadcaster_.events(); }

// Applies `change` to a copy, writes it, and makes it current, all under the
// lock; announces it after the lock is released. A refusal or a failed write
// leaves the list, the file and the subscribers as they were.
template <class Change>
void CameraStore::mutate(Change&& change) {
    {
        std::lock_guard lock(mutex_);
        std::vector<ConfiguredCamera> copy = state_;
        change(copy);
        persist(copy);
        state_ = std::move(copy);
    }
    broadcaster_.send(Signal{});
}

void CameraStore::add(const ConfiguredCamera& camera) {
    mutate([&](std::vector<ConfiguredCamera>& cameras) {
        // A camera conflicts when either its id or its identity is already present.
        const auto conflict = std::find_if(cameras.begin(), cameras.end(), [&](const ConfiguredCamera& existing) {
            return existing.id() == camera.id() || existing.configuration.identity == camera.configuration.identity;
        });
        if (conflict != cameras.end()) {
            TAVO_LOG_WARNING(storeLog(), "add(_:)",
                             "Not adding " + camera.configuration.displayName + ": a camera with identity " +
                                 keyOf(camera) + " is already set up");
            // Throwing here leaves `mutate` before `persist`, so nothing is written or announced.
            throw CameraStoreError::duplicateIdentity(keyOf(camera));
        }
        cameras.push_back(camera);
        TAVO_LOG_INFO(storeLog(), "add(_:)",
                      "Added " + camera.configuration.displayName + " [" + keyOf(camera) + "] at " +
                          endpointText(camera.configuration.lastKnownEndpoint, "no address") + "; " +
                          std::to_string(cameras.size()) + " camera(s) now");
    });
    // `keepsStored`: adding a camera without a password leaves any password stored under its id.
    // This runs after the list is written, so if it throws, the camera stays added.
    storePassword(camera, AbsentPassword::keepsStored);
}

void CameraStore::update(const ConfiguredCamera& camera, AbsentPassword absent) {
    mutate([&](std::vector<ConfiguredCamera>& cameras) {
        auto it = std::find_if(cameras.begin(), cameras.end(),
                               [&](const ConfiguredCamera& existing) { return existing.id() == camera.id(); });
        // An unknown id is appended rather than refused.
        if (it == cameras.end()) {
            cameras.push_back(camera);
            TAVO_LOG_INFO(storeLog(), "update(_:)",
                          "Update of unknown camera " + camera.configuration.displayName + " [" + keyOf(camera) +
                              "] added it; " + std::to_string(cameras.size()) + " camera(s) now");
            return;
        }
        // Copied before the overwrite so the log can compare old and new.
        const ConfiguredCamera old = *it;
        *it = camera;
        TAVO_LOG_INFO(storeLog(), "update(_:)",
                      "Updated " + camera.configuration.displayName + " [" + keyOf(camera) +
                          "]: " + describeChanges(old, camera));
    });
    // `absent` decides whether a missing password deletes the stored one or leaves it.
    storePassword(camera, absent);
}

void CameraStore::remove(const UUID& id) {
    mutate([&](std::vector<ConfiguredCamera>& cameras) {
        auto it = std::find_if(cameras.begin(), cameras.end(),
                               [&](const ConfiguredCamera& existing) { return existing.id() == id; });
        if (it == cameras.end()) {
            TAVO_LOG_WARNING(storeLog(), "remove(id:)", "Not removing camera " + id.uuidString() + ": not in the store");
            throw CameraStoreError::unknownCamera(id);
        }
        const ConfiguredCamera removed = *it;
        cameras.erase(it);
        TAVO_LOG_INFO(storeLog(), "remove(id:)",
                      "Removed " + removed.configuration.displayName + " [" + keyOf(removed) + "]; " +
                          std::to_string(cameras.size()) + " camera(s) left");
    });
    try {
        // Passing `nullopt` deletes the stored password. The list change is already written, so a
        // rethrow here leaves the camera removed.
        credentials_->setPassword(std::nullopt, id);
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(storeLog(), "remove(id:)",
                       "Password for removed camera " + id.uuidString() + " could not be deleted: " + error.what());
        throw;
    }
}

// Returns true only when the address changed and was written. An unknown id or an unchanged
// address returns false without a write or a signal.
bool CameraStore::updateLastKnownEndpoint(const CameraEndpoint& endpoint, const UUID& id) {
    constexpr const char* label = "updateLastKnownEndpoint(_:for:)";
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(state_.begin(), state_.end(),
                               [&](const ConfiguredCamera& existing) { return existing.id() == id; });
        if (it == state_.end()) {
            TAVO_LOG_DEBUG(storeLog(), label, "Not updating the address of camera " + id.uuidString() + ": not in the store");
            return false;
        }
        if (it->configuration.lastKnownEndpoint == endpoint) return false;

        std::vector<ConfiguredCamera> copy = state_;
        // The copy has the same order as `state_`, so the iterator's offset finds the same camera
        // in it.
        ConfiguredCamera& camera = copy[static_cast<std::size_t>(it - state_.begin())];
        const std::optional<CameraEndpoint> old = camera.configuration.lastKnownEndpoint;
        camera.configuration.lastKnownEndpoint = endpoint;
        persist(copy);
        TAVO_LOG_INFO(storeLog(), label,
                      "Updated " + camera.configuration.displayName + " [" + keyOf(camera) + "]: address " +
                          endpointText(old, "none") + " to " + endpoint.description());
        // Replaced only after `persist` returned, so a failed write leaves `state_` unchanged.
        state_ = std::move(copy);
    }
    broadcaster_.send(Signal{});
    return true;
}

bool CameraStore::legacySetupSettled() const {
    std::lock_guard lock(mutex_);
    return legacySetupSettled_;
}

void CameraStore::settleLegacySetup() {
    std::lock_guard lock(mutex_);
    // Already settled: no write.
    if (legacySetupSettled_) return;
    // Set before `persist` because `persist` reads `legacySetupSettled_` to decide whether to
    // write the key. No signal is sent for this change.
    legacySetupSettled_ = true;
    persist(state_);
    TAVO_LOG_INFO(storeLog(), "settleLegacySetup()", "Recorded that the legacy camera setup is moved or set aside");
}

void CameraStore::storePassword(const ConfiguredCamera& camera, AbsentPassword absent) {
    constexpr const char* label = "storePassword(of:)";
    const std::string& name = camera.configuration.displayName;
    const auto& password = camera.configuration.credentials.password;
    // A present password is stored. An absent one is deleted with `forgetsStored`-style handling
    // only when `absent` does not say `keepsStored`; with `keepsStored`, nothing is touched.
    if (!password && absent == AbsentPassword::keepsStored) {
        TAVO_LOG_DEBUG(storeLog(), label, name + ": no password in memory; the stored one is left alone");
        return;
    }
    try {
        credentials_->setPassword(password, camera.id());
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(storeLog(), label,
                       name + (password ? ": password could not be stored: " : ": password could not be deleted: ") +
                           error.what());
        throw;
    }
    TAVO_LOG_DEBUG(storeLog(), label, name + (password ? ": password stored" : ": password cleared; the stored one is deleted"));
}

void CameraStore::persist(const std::vector<ConfiguredCamera>& cameras) const {
    // Without a file path, changes stay in memory only.
    if (!fileURL_) return;
    std::vector<ConfiguredCamera> written = cameras;
    // Passwords are stripped from the written copy, never from the caller's list.
    for (auto& camera : written) camera.configuration.credentials.password.reset();
    try {
        // Called with `mutex_` held by each caller, so reading `legacySetupSettled_` here is
        // consistent with the list being written.
        const std::string bytes = encodeCameraFile(written, legacySetupSettled_);
        writeFileAtomically(*fileURL_, bytes);
        TAVO_LOG_DEBUG(storeLog(), "persist(_:)",
                       "Wrote " + std::to_string(written.size()) + " camera(s), " + std::to_string(bytes.size()) +
                           " bytes, to " + fileURL_->filename().string());
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(storeLog(), "persist(_:)", "Camera file at " + fileURL_->string() + " could not be written: " + error.what());
        // Rethrown so the caller abandons the change before replacing `state_`.
        throw;
    }
}

}  // namespace tavo
