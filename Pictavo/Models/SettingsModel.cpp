/*
 * Backs the settings window. It keeps the configured cameras from the engine's store, an edit
 * draft of the selected camera, and the add sheet with its network scan. Every state change goes
 * through assign(), which emits changed() only when a value really differs. Each store change
 * reloads the list, and followStore() merges it into the draft against savedDraft_, the last
 * loaded or saved baseline, so fields being edited are not lost. Connection tests, removal and
 * scan browsers run as tasks off the main thread, and only their main-thread handlers write the
 * model's state.
 */
#include "Pictavo/Models/SettingsModel.hpp"

#include "Pictavo/Models/CameraText.hpp"

#include "Pictavo/Models/FingerprintText.hpp"

#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/CameraSourceRegistry.hpp"
#include "TavoCore/MACAddress.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/SyncEngine.hpp"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

namespace tavo {

namespace {

// Created on first use and never deleted, so the logger outlives static destruction.
const AppLogger& settingsLog() {
    static const auto* instance = new AppLogger("settings");
    return *instance;
}

// Each browser gets this 4 s limit per scan, converted to microseconds at the call.
constexpr auto scanTimeout = std::chrono::seconds(4);

const char* const invalidMACText = "Enter a valid MAC address, like 00:11:22:33:44:55.";
const char* const invalidAddMACText = "Enter the camera's MAC address, like 00:11:22:33:44:55.";
const char* const noFamiliesText = "No camera families are available in this build.";
const char* const engineOffText = "Turn on Pictavo first.";
const char* const deepScanText = "Asking every camera the vendor SDK can see. This takes about half a minute\xE2\x80\xA6";
const char* const quickScanText = "Looking for cameras on this network\xE2\x80\xA6";
const char* const nothingFoundText = "No cameras answered. Turn the camera on and set PC Remote to On, then scan again.";

// Turns an empty field into an absent credential, so the store never receives an empty username,
// password or fingerprint.
std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// Logs only whether a credential is present, never its value.
const char* setOrNot(const std::string& value) { return value.empty() ? "not set" : "set"; }

const char* boolText(bool value) { return value ? "true" : "false"; }

// The separator goes only between parts: one part gives itself, and none gives the empty string.
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

// Decodes one code point of well-formed UTF-8 at `text[at]`; the length is 0
// for an ill-formed sequence, which trimming treats as text.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {lead, 1};
    // The lead byte gives the length: two from 0xC0, three from 0xE0, four from 0xF0. A
    // continuation byte (0x80 to 0xBF) in lead position, or a sequence cut off by the end of the
    // text, gives length 0.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size()) return {0, 0};
    // Masks off the length marker bits, keeping 0x1F, 0x0F or 0x07 for two, three or four bytes.
    // For example, bytes C2 A0 give 0xC2 & 0x1F = 2, then (2 << 6) | 0x20 = 0xA0.
    char32_t value = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        // Each following byte must be a continuation byte; its low six bits are appended to the
        // value.
        if ((byte(at + i) & 0xC0) != 0x80) return {0, 0};
        value = (value << 6) | (byte(at + i) & 0x3F);
    }
    return {value, length};
}

// Horizontal white space: the tab and the space separators (line breaks are not).
bool isHorizontalSpace(char32_t c) {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

// ---- free helpers -------------------------------------------------------------

std::string_view rawValue(SettingsModel::Pane pane) {
    switch (pane) {
        case SettingsModel::Pane::general: return "general";
        case SettingsModel::Pane::cameras: return "cameras";
        case SettingsModel::Pane::destination: return "destination";
        case SettingsModel::Pane::account: return "account";
        case SettingsModel::Pane::logging: return "logging";
    }
    // Reached only for a value outside the enumeration.
    return "general";
}

// Inverse of rawValue by a linear search over allPanes; unknown text gives nullopt.
std::optional<SettingsModel::Pane> paneFromRawValue(std::string_view text) {
    for (auto pane : SettingsModel::allPanes) {
        if (rawValue(pane) == text) return pane;
    }
    return std::nullopt;
}

std::string trimmingWhitespace(std::string_view text) {
    // Leading: walk forward over spaces.
    std::size_t begin = 0;
    // Stops at the first code point that is not a horizontal space, or at a byte that starts an
    // ill-formed sequence.
    while (begin < text.size()) {
        const auto [c, length] = decodeAt(text, begin);
        if (length == 0 || !isHorizontalSpace(c)) break;
        begin += length;
    }
    // Trailing: find the end of the last code point that is not a space.
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        const auto [c, length] = decodeAt(text, at);
        const std::size_t step = length == 0 ? 1 : length;
        // An ill-formed byte counts as text and advances by one, so end never lands inside a
        // sequence that is kept.
        if (length == 0 || !isHorizontalSpace(c)) end = at + step;
        at += step;
    }
    // For example, "  ab \t" gives begin 2 and end 4, so "ab"; text made only of spaces leaves end
    // at begin and gives "".
    return std::string(text.substr(begin, end - begin));
}

// ---- value types ----------------------------------------------------------------

SettingsModel::Draft SettingsModel::Draft::from(const ConfiguredCamera& camera) {
    // Absent values become empty strings, and only a network endpoint fills the IP field. The
    // fingerprint takes the same on-camera form that save() stores, so a freshly loaded draft
    // compares equal to the stored camera.
    const auto& configuration = camera.configuration;
    Draft draft;
    draft.displayName = configuration.displayName;
    draft.model = configuration.identity.model;
    if (auto mac = configuration.identity.hardwareID.macAddressValue()) draft.macAddress = mac->description();
    if (configuration.lastKnownEndpoint) {
        if (const auto* network = configuration.lastKnownEndpoint->getIf<CameraEndpoint::Network>()) {
            draft.ipAddress = network->host;
        }
    }
    draft.username = configuration.credentials.username.value_or("");
    draft.password = configuration.credentials.password.value_or("");
    draft.fingerprint = fingerprintAsShownOnCamera(configuration.credentials.trustedHostFingerprint.value_or(""));
    return draft;
}

SettingsModel::Discovered SettingsModel::Discovered::make(const CameraSighting& sighting,
                                                          const std::unordered_set<CameraIdentity>& registered,
                                                          const CameraSourceRegistry& registry) {
    Discovered found{sighting, false, {}};
    // Only a sighting whose identity matches a configured camera counts as added; one without an
    // identity never does.
    found.isAlreadyAdded = sighting.identity && registered.contains(*sighting.identity);
    // Naming falls back in order: the endpoint when nothing identifies the camera, the raw model
    // when the source kind is unknown, otherwise the registry's display name for the model and
    // kind.
    if (!sighting.identity) {
        found.name = sighting.endpoint.description();
    } else if (!sighting.sourceKind) {
        found.name = sighting.identity->model;
    } else {
        found.name = registry.displayName(sighting.identity->model, *sighting.sourceKind);
    }
    // A name from the network is drawn in the order of its characters.
    found.name = cameraTextAsShown(found.name);
    return found;
}

std::string SettingsModel::Discovered::id() const {
    // Endpoint text followed by the hardware ID text, or the endpoint alone when there is no
    // identity.
    std::string text = sighting.endpoint.description();
    if (sighting.identity) text += sighting.identity->hardwareID.description();
    return text;
}

std::string SettingsModel::Discovered::addressLine() const {
    std::vector<std::string> parts;
    // The MAC comes first when the identity carries one, then the endpoint.
    if (sighting.identity) {
        if (auto mac = sighting.identity->hardwareID.macAddressValue()) parts.push_back(mac->description());
    }
    parts.push_back(sighting.endpoint.description());
    return joined(parts, " \xC2\xB7 ");
}

// ---- the scan's working values ----------------------------------------------------

struct SettingsModel::ScanRun {
    // Browser tasks touch only stop; every other field is read and written in the main-thread
    // handlers.
    bool deep = false;
    // Identities of the cameras configured when the scan started, used to mark found cameras as
    // already added.
    std::unordered_set<CameraIdentity> known;
    std::chrono::steady_clock::time_point start;
    // The first sighting for each identity, in the order they arrived.
    std::vector<std::pair<std::optional<CameraIdentity>, CameraSighting>> firstSightings;
    std::vector<std::string> problems;
    // The number of browsers still to answer; the scan finishes when it reaches 0.
    std::size_t unanswered = 0;
    bool cancelled = false;
    std::stop_source stop;

    void cancel() {
        // The flag makes finishScan drop the results, and the stop request reaches the browsers
        // through their tokens.
        cancelled = true;
        stop.request_stop();
    }
};

// ---- the model --------------------------------------------------------------------

SettingsModel::SettingsModel(SyncEngine& engine, QObject* parent, std::shared_ptr<Clock> clock)
    : QObject(parent), engine_(engine), clock_(std::move(clock)) {
    for (const auto& browser : engine_.registry().browsers()) {
        // A single slow browser is enough to set the flag.
        if (!browser->isFast()) hasSlowBrowsers_ = true;
    }
    // Subscribe before the first read, so no change between the two is lost.
    auto changes = engine_.store()->changes();
    reloadCameras();
    // Every change signal reloads the whole list.
    storeWatcher_ = std::make_unique<StreamFollower<Signal>>(this, std::move(changes), [this](Signal) { reloadCameras(); });
}

SettingsModel::~SettingsModel() {
    // Teardown runs in order: the scan is cancelled first so its browsers get the stop, then the
    // watcher goes so no reload runs, then the remaining tasks are asked to stop.
    if (scanRun_) scanRun_->cancel();
    storeWatcher_.reset();
    tasks_.requestStopAll();
}

template <class T>
bool SettingsModel::assign(T& field, T value) {
    // Returns whether the field changed, and changed() fires only then; setSelectedCameraID relies
    // on this to skip reloading.
    if (field == value) return false;
    field = std::move(value);
    emit changed();
    return true;
}

std::optional<ConfiguredCamera> SettingsModel::selectedCamera() const {
    // Returns a copy from the list; an ID whose camera is no longer listed also gives nullopt.
    if (!selectedCameraID_) return std::nullopt;
    for (const auto& camera : cameras_) {
        if (camera.id() == *selectedCameraID_) return camera;
    }
    return std::nullopt;
}

// Only a MAC that parses gates adding; every other field may be empty.
bool SettingsModel::canAddCamera() const { return MACAddress::parse(addDraft_.macAddress).has_value(); }

SyncSettings SettingsModel::displayedSync() const {
    // With nothing selected, the view shows default SyncSettings.
    if (auto camera = selectedCamera()) return camera->sync;
    return SyncSettings{};
}

std::string SettingsModel::removalTitle() const {
    const auto camera = selectedCamera();
    return "Remove " + (camera ? camera->configuration.displayName : std::string("this camera")) + "?";
}

// ---- bindings -------------------------------------------------------------------------

void SettingsModel::setRequestedPane(std::optional<Pane> pane) { assign(requestedPane_, pane); }

void SettingsModel::setSelectedCameraID(std::optional<UUID> id) {
    // Selecting the same camera again keeps the draft and the test state; a new selection loads
    // its draft and clears the test result.
    if (!assign(selectedCameraID_, id)) return;
    loadDraft();
    assign(testState_, TestState::idle());
}

void SettingsModel::setDraft(Draft draft) { assign(draft_, std::move(draft)); }

void SettingsModel::setAddDraft(Draft draft) { assign(addDraft_, std::move(draft)); }

void SettingsModel::setIsRemoving(bool removing) { assign(isRemoving_, removing); }

void SettingsModel::setIsAddPresented(bool presented) {
    // The form is reset only when the sheet goes from closed to open, so reopening it drops the
    // previous scan results, messages and error.
    const bool opening = presented && !isAddPresented_;
    assign(isAddPresented_, presented);
    if (opening) resetAddForm();
}

void SettingsModel::resetAddForm() {
    assign(addDraft_, Draft{});
    assign(discovered_, std::vector<Discovered>{});
    assign(addError_, std::optional<std::string>{});
    assign(scanMessage_, std::optional<std::string>{});
}

// ---- following the store ------------------------------------------------------------------

CameraStore& SettingsModel::storeOf(SyncEngine& engine) { return *engine.store(); }

void SettingsModel::reloadCameras() {
    assign(cameras_, storeOf(engine_).cameras());
    const auto firstID = cameras_.empty() ? std::optional<UUID>{} : std::optional<UUID>{cameras_.front().id()};
    // A missing or vanished selection moves to the first camera, or to none when the list is
    // empty, and setSelectedCameraID loads its draft. Otherwise the store's change is merged into
    // the current draft.
    if (!selectedCameraID_ || !selectedCamera()) {
        setSelectedCameraID(firstID);
        return;
    }
    followStore();
}

void SettingsModel::followStore() {
    const auto camera = selectedCamera();
    if (!camera) return;
    const Draft stored = Draft::from(*camera);
    // When the stored values equal the baseline there is nothing to merge, as with changes to
    // other cameras or to sync settings alone.
    if (stored == savedDraft_) return;

    // A field the user changed since the last load or save keeps the user's
    // text; every other field follows the store.
    const auto pick = [&](std::string Draft::*field) {
        // A field that differs from the baseline is the user's edit and wins. For example, if the
        // name was edited from "A" to "B" while the store changed only the IP, the merge keeps "B"
        // and takes the new IP.
        return draft_.*field != savedDraft_.*field ? draft_.*field : stored.*field;
    };
    Draft merged;
    for (auto field : {&Draft::displayName, &Draft::model, &Draft::macAddress, &Draft::ipAddress, &Draft::username,
                       &Draft::password, &Draft::fingerprint}) {
        merged.*field = pick(field);
    }
    TAVO_LOG_DEBUG(settingsLog(), "followStore()",
                   camera->configuration.displayName + ": the store changed under the form; the draft " +
                       (merged == stored ? "follows it" : "keeps the fields being edited"));
    assign(draft_, std::move(merged));
    // The store's values become the new baseline, so a kept edit still counts as unsaved.
    assign(savedDraft_, stored);
}

void SettingsModel::loadDraft() {
    if (const auto camera = selectedCamera()) {
        const Draft loaded = Draft::from(*camera);
        assign(draft_, loaded);
        assign(savedDraft_, loaded);
        // The save error is cleared only when a camera is loaded.
        assign(saveError_, std::optional<std::string>{});
        return;
    }
    // With no camera selected, both the draft and its baseline are empty.
    assign(draft_, Draft{});
    assign(savedDraft_, Draft{});
}

void SettingsModel::showCameras(std::optional<UUID> selecting) {
    if (selecting) {
        // An ID that is not listed leaves the selection as it is; the cameras pane is requested
        // either way.
        const bool listed = std::any_of(cameras_.begin(), cameras_.end(),
                                        [&](const ConfiguredCamera& camera) { return camera.id() == *selecting; });
        if (listed) setSelectedCameraID(selecting);
    }
    setRequestedPane(Pane::cameras);
}

// ---- the edit form ---------------------------------------------------------------------------

void SettingsModel::save() {
    const auto camera = selectedCamera();
    if (!camera) return;

    // The MAC is checked before anything else, and an invalid one stops the save with the draft
    // untouched.
    const auto mac = MACAddress::parse(draft_.macAddress);
    if (!mac) {
        TAVO_LOG_WARNING(settingsLog(), "save()", "Save rejected: \"" + draft_.macAddress + "\" is not a MAC address");
        assign(saveError_, std::optional<std::string>{invalidMACText});
        return;
    }

    const std::string displayName = trimmingWhitespace(draft_.displayName);
    const std::string model = trimmingWhitespace(draft_.model);
    const std::string address = trimmingWhitespace(draft_.ipAddress);
    // The fingerprint also drops line breaks and takes the on-camera form; the username and
    // password are kept exactly as typed.
    const std::string fingerprint = fingerprintAsShownOnCamera(trimmingWhitespaceAndNewlines(draft_.fingerprint));
    const std::string& username = draft_.username;
    const std::string& password = draft_.password;
    // An empty name falls back to the registry's display name for the model and the camera's
    // source kind.
    const std::string name =
        displayName.empty() ? engine_.registry().displayName(model, camera->configuration.sourceKind) : displayName;

    ConfiguredCamera updated = *camera;
    auto& configuration = updated.configuration;
    configuration.displayName = name;
    configuration.identity.model = model;
    configuration.identity.hardwareID = HardwareIdentifier::macAddress(*mac);
    // An empty address removes the last known endpoint rather than storing an empty host.
    configuration.lastKnownEndpoint =
        address.empty() ? std::optional<CameraEndpoint>{} : std::optional<CameraEndpoint>{CameraEndpoint::network(address)};
    configuration.credentials = CameraCredentials{nonEmpty(username), nonEmpty(password), nonEmpty(fingerprint)};

    // Emptying a field that held a password clears it everywhere; a field that
    // was empty and stays so (never set, or not readable) keeps the stored one.
    const auto absent = savedDraft_.password.empty() ? CameraStore::AbsentPassword::keepsStored
                                                     : CameraStore::AbsentPassword::clearsStored;
    try {
        // On failure nothing else changes: the draft stays unsaved and the error is shown.
        storeOf(engine_).update(updated, absent);
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(settingsLog(), "save()", "Could not save " + name + ": " + error.what());
        assign(saveError_, std::optional<std::string>{error.what()});
        return;
    }

    // The baseline takes the draft as typed, untrimmed, so the form no longer counts as changed.
    assign(savedDraft_, draft_);
    assign(saveError_, std::optional<std::string>{});
    // The connection details may have changed, so an earlier test result no longer applies.
    assign(testState_, TestState::idle());
    TAVO_LOG_INFO(settingsLog(), "save()",
                  "Saved connection details for " + name + ": model " + model + ", MAC " + mac->description() +
                      ", endpoint " + (address.empty() ? std::string("none") : address) + ", username " +
                      setOrNot(username) + ", password " + setOrNot(password) + ", fingerprint " + setOrNot(fingerprint));
}

void SettingsModel::revert() {
    assign(draft_, savedDraft_);
    assign(saveError_, std::optional<std::string>{});
}

void SettingsModel::updateSync(const std::function<void(SyncSettings&)>& change) {
    auto camera = selectedCamera();
    if (!camera) return;
    // The change is applied to a copy of the selected camera, and the whole camera is written
    // back; the draft is not involved.
    change(camera->sync);
    const auto& name = camera->configuration.displayName;
    try {
        storeOf(engine_).update(*camera);
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(settingsLog(), "updateSync(_:)", "Could not save sync settings for " + name + ": " + error.what());
        // A failure is shown like a save error; the list changes only through the store's
        // announcements.
        assign(saveError_, std::optional<std::string>{error.what()});
        return;
    }
    const auto& sync = camera->sync;
    TAVO_LOG_INFO(settingsLog(), "updateSync(_:)",
                  "Sync settings for " + name + ": include videos " + boolText(sync.includeVideos) + ", pairing " +
                      std::string(rawValue(sync.pairing)) + ", review before import " + boolText(sync.reviewBeforeImport) +
                      ", sync automatically " + boolText(sync.syncAutomatically) + ", turn off after import " +
                      boolText(sync.powerOffAfterImport));
}

// ---- connection test, trust and removal ------------------------------------------------------

void SettingsModel::testConnection(std::function<void()> done) {
    const auto camera = selectedCamera();
    if (!camera) {
        if (done) done();
        return;
    }
    SyncEngine* engine = &engine_;
    // isEnabled is asked on a worker task, and continueTest then runs with the camera as it was
    // when the test started.
    tasks_.run<bool>(
        this, [engine](std::stop_token) { return engine->isEnabled(); },
        [this, camera = *camera, done = std::move(done)](bool engineOn) mutable {
            continueTest(camera, engineOn, std::move(done));
        });
}

void SettingsModel::continueTest(const ConfiguredCamera& camera, bool engineOn, std::function<void()> done) {
    const auto finish = [&] {
        if (done) done();
    };
    const std::string name = camera.configuration.displayName;
    if (!engineOn) {
        TAVO_LOG_INFO(settingsLog(), "testConnection()", "Test connection to " + name + " refused: Pictavo is off");
        assign(testState_, TestState::failed(engineOffText));
        finish();
        return;
    }
    // Unsaved edits are saved first, so the test uses what the form shows; any save error, new or
    // left over from earlier, stops the test.
    if (hasUnsavedChanges()) save();
    if (saveError_) {
        finish();
        return;
    }
    assign(testState_, TestState::testing());

    SyncEngine* engine = &engine_;
    const UUID id = camera.id();
    tasks_.run<TestState>(
        this,
        [engine, id, name](std::stop_token stop) {
            // The test closes only a session it opened itself, so a session that was already open
            // stays connected.
            const bool hadSession = engine->session(id) != nullptr;
            TAVO_LOG_INFO(settingsLog(), "testConnection()",
                          "Testing the connection to " + name + (hadSession ? " (session already open)" : ""));
            const auto start = std::chrono::steady_clock::now();
            try {
                engine->connect(id, stop);
                if (!hadSession) engine->disconnect(id);
                TAVO_LOG_NOTICE(settingsLog(), "testConnection()",
                                "Test connection to " + name + " succeeded in " + elapsedSince(start));
                return TestState::succeeded("Connected to " + name + ".");
            } catch (const CameraSourceError& error) {
                if (const auto* untrusted = error.getIf<CameraSourceError::UntrustedHost>()) {
                    TAVO_LOG_NOTICE(settingsLog(), "testConnection()",
                                    "Test connection to " + name + ": the camera presented an untrusted host key; asking the user");
                    // The presented fingerprint travels in the test state's text, where
                    // trustPresentedFingerprint takes it from.
                    return TestState::untrusted(untrusted->presentedFingerprint);
                }
                TAVO_LOG_ERROR(settingsLog(), "testConnection()",
                               "Test connection to " + name + " failed after " + elapsedSince(start) + ": " + error.what());
                // Other camera errors and any other exception become a failed state carrying the
                // error's message.
                return TestState::failed(error.what());
            } catch (const std::exception& error) {
                TAVO_LOG_ERROR(settingsLog(), "testConnection()",
                               "Test connection to " + name + " failed after " + elapsedSince(start) + ": " + error.what());
                return TestState::failed(error.what());
            }
        },
        [this, id, name, done = std::move(done)](TestState outcome) {
            // A presented key is offered for trust only while its own camera is
            // the selected one: trusting it would otherwise store it for another
            // camera.
            if (outcome.caseOf == TestState::Case::untrusted && selectedCameraID_ != id) {
                TAVO_LOG_NOTICE(settingsLog(), "testConnection()",
                                "Test connection to " + name + ": another camera is selected now; its host key is not offered");
                assign(testState_, TestState::idle());
            } else {
                assign(testState_, std::move(outcome));
            }
            if (done) done();
        });
}

void SettingsModel::trustPresentedFingerprint(std::function<void()> done) {
    if (testState_.caseOf != TestState::Case::untrusted) {
        if (done) done();
        return;
    }
    // The presented fingerprint takes the same form as a typed one before it goes into the draft.
    const std::string fingerprint = fingerprintAsShownOnCamera(testState_.text);
    const auto camera = selectedCamera();
    TAVO_LOG_NOTICE(settingsLog(), "trustPresentedFingerprint()",
                    "User trusted the host key presented by " +
                        (camera ? camera->configuration.displayName : std::string("the camera")));
    Draft edited = draft_;
    edited.fingerprint = fingerprint;
    assign(draft_, std::move(edited));
    // The draft is saved with the new fingerprint, and only a successful save leads to a second
    // test, which receives done.
    save();
    if (saveError_) {
        if (done) done();
        return;
    }
    testConnection(std::move(done));
}

void SettingsModel::removeSelected(std::function<void()> done) {
    const auto camera = selectedCamera();
    if (!camera) {
        if (done) done();
        return;
    }
    const std::string name = camera->configuration.displayName;
    TAVO_LOG_NOTICE(settingsLog(), "removeSelected()",
                    "Removing " + name + " (" + camera->configuration.identity.ledgerKey() + "); import history is kept");
    SyncEngine* engine = &engine_;
    const UUID id = camera->id();
    tasks_.run<std::optional<std::string>>(
        this,
        [engine, id](std::stop_token) -> std::optional<std::string> {
            // The camera is disconnected before it is removed; the removal's error message, if
            // any, comes back as the task's result.
            engine->disconnect(id);
            try {
                engine->store()->remove(id);
            } catch (const std::exception& error) {
                return std::string(error.what());
            }
            return std::nullopt;
        },
        [this, name, done = std::move(done)](std::optional<std::string> failure) {
            if (failure) {
                TAVO_LOG_ERROR(settingsLog(), "removeSelected()", "Could not remove " + name + ": " + *failure);
                assign(saveError_, std::move(failure));
            }
            if (done) done();
        });
}

// ---- scanning and adding -----------------------------------------------------------------------

void SettingsModel::scan(bool deep) {
    // A new scan cancels the previous one; that run's late answers still arrive, but finishScan
    // drops them because the run is cancelled.
    if (scanRun_) scanRun_->cancel();
    assign(isScanning_, true);
    assign(addError_, std::optional<std::string>{});
    assign(scanMessage_, std::optional<std::string>{deep ? deepScanText : quickScanText});

    std::vector<std::shared_ptr<CameraBrowser>> browsers;
    for (auto& browser : engine_.registry().browsers()) {
        // A quick scan asks only fast browsers; a deep scan asks all of them.
        if (deep || browser->isFast()) browsers.push_back(std::move(browser));
    }
    auto run = std::make_shared<ScanRun>();
    run->deep = deep;
    for (const auto& camera : cameras_) run->known.insert(camera.configuration.identity);
    // One answer is expected from each browser, including browsers that fail.
    run->unanswered = browsers.size();

    std::vector<std::string> names;
    for (const auto& browser : browsers) names.push_back(browser->displayName());
    TAVO_LOG_INFO(settingsLog(), "scan(deep:)",
                  std::string(deep ? "Deep" : "Quick") + " scan started with " + joined(names, ", "));

    run->start = std::chrono::steady_clock::now();
    scanRun_ = run;
    if (browsers.empty()) {
        // With no browsers the finish is posted rather than called, so it still happens after
        // scan() returns, and it reports that nothing was found.
        postToMain(this, [this, run] { finishScan(run); });
        return;
    }
    for (std::size_t i = 0; i < browsers.size(); ++i) {
        // self is a QPointer, so the posted handler can tell whether the model still exists.
        tasks_.start([self = QPointer<SettingsModel>(this), run, browser = browsers[i], name = names[i]](std::stop_token modelGone) {
            // The browser stops when the scan is cancelled or the model goes away.
            std::stop_callback forward(modelGone, [run] { run->stop.request_stop(); });
            std::optional<std::vector<CameraSighting>> sightings;
            std::string failure;
            try {
                // browse runs under the scan's own stop token, which both cancel() and the model's
                // token can end.
                sightings = browser->browse(std::chrono::duration_cast<Microseconds>(scanTimeout), run->stop.get_token());
            } catch (const std::exception& error) {
                failure = error.what();
            } catch (...) {
                failure = "unknown error";
            }
            // Nothing is posted while the model is going away.
            if (modelGone.stop_requested()) return;
            postToMain(self.data(), [self, run, name, sightings = std::move(sightings), failure = std::move(failure)]() mutable {
                // self is checked again on the main thread, since the model may have gone between
                // posting and running.
                if (self) self->handleScanAnswer(run, name, std::move(sightings), failure);
            });
        });
    }
}

void SettingsModel::handleScanAnswer(const std::shared_ptr<ScanRun>& run, const std::string& browserName,
                                     std::optional<std::vector<CameraSighting>> sightings, const std::string& failure) {
    // A failed browser records its problem and still counts as an answer, so one failure does not
    // hold up the scan.
    if (!sightings) {
        TAVO_LOG_WARNING(settingsLog(), "scan(deep:)", browserName + " failed: " + failure);
        run->problems.push_back(browserName + ": " + failure);
    } else {
        std::vector<std::string> items;
        for (const auto& sighting : *sightings) {
            items.push_back((sighting.identity ? sighting.identity->model : std::string("?")) + " at " +
                            sighting.endpoint.description());
        }
        TAVO_LOG_INFO(settingsLog(), "scan(deep:)",
                      browserName + " found " + std::to_string(sightings->size()) + " camera(s): " + joined(items, ", "));
        for (const auto& sighting : *sightings) {
            // Sightings are merged by identity across browsers: the first one to arrive for an
            // identity is kept and later ones are dropped.
            const bool seen = std::any_of(run->firstSightings.begin(), run->firstSightings.end(),
                                          [&](const auto& entry) { return entry.first == sighting.identity; });
            if (!seen) run->firstSightings.emplace_back(sighting.identity, sighting);
        }
    }
    // The guard stops extra answers from wrapping the count below zero.
    if (run->unanswered > 0) --run->unanswered;
    if (run->unanswered == 0) finishScan(run);
}

void SettingsModel::finishScan(const std::shared_ptr<ScanRun>& run) {
    const std::string elapsed = elapsedSince(run->start);
    // A cancelled run only logs; the list, the scanning flag and the messages belong to the scan
    // that replaced it, or to stopScan.
    if (run->cancelled) {
        TAVO_LOG_INFO(settingsLog(), "scan(deep:)", "Scan cancelled after " + elapsed);
        return;
    }
    TAVO_LOG_INFO(settingsLog(), "scan(deep:)",
                  "Scan finished in " + elapsed + ": " + std::to_string(run->firstSightings.size()) + " distinct camera(s)");
    std::vector<Discovered> found;
    for (const auto& entry : run->firstSightings) found.push_back(Discovered::make(entry.second, run->known, engine_.registry()));
    // Sorted by shown name; the sort is stable, so equal names keep their arrival order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Discovered& a, const Discovered& b) { return a.name < b.name; });
    const bool nothing = found.empty();
    assign(discovered_, std::move(found));
    assign(isScanning_, false);
    // The hint shows only when nothing was found; otherwise the scanning message is cleared.
    assign(scanMessage_, nothing ? std::optional<std::string>{nothingFoundText} : std::optional<std::string>{});
    if (!run->problems.empty()) {
        // Browser problems are shown even when cameras were found, one per line.
        assign(addError_, std::optional<std::string>{joined(run->problems, "\n")});
        TAVO_LOG_WARNING(settingsLog(), "scan(deep:)", "Scan problems: " + joined(run->problems, "; "));
    }
}

void SettingsModel::stopScan() {
    if (scanRun_) {
        scanRun_->cancel();
        // Late answers still finish the dropped run, but because it is cancelled they only log.
        scanRun_ = nullptr;
    }
    assign(isScanning_, false);
}

void SettingsModel::choose(const Discovered& found) {
    TAVO_LOG_INFO(settingsLog(), "choose(_:)",
                  "User chose " + found.name + " at " + found.sighting.endpoint.description() + " from the scan");
    Draft form = addDraft_;
    const auto& identity = found.sighting.identity;
    // Model and MAC come from the sighting and are cleared when it lacks them; the IP is replaced
    // only for a network endpoint, and a name already typed is kept.
    form.model = identity ? cameraTextAsShown(identity->model) : std::string();
    const auto mac = identity ? identity->hardwareID.macAddressValue() : std::nullopt;
    form.macAddress = mac ? mac->description() : std::string();
    if (const auto* network = found.sighting.endpoint.getIf<CameraEndpoint::Network>()) form.ipAddress = network->host;
    if (form.displayName.empty()) form.displayName = found.name;
    assign(addDraft_, std::move(form));
    assign(addError_, std::optional<std::string>{});
}

bool SettingsModel::addCamera() {
    // The same MAC rule as canAddCamera.
    const auto mac = MACAddress::parse(addDraft_.macAddress);
    if (!mac) {
        TAVO_LOG_WARNING(settingsLog(), "addCamera()", "Add rejected: \"" + addDraft_.macAddress + "\" is not a MAC address");
        assign(addError_, std::optional<std::string>{invalidAddMACText});
        return false;
    }
    const auto& providers = engine_.registry().providers();
    if (providers.empty()) {
        TAVO_LOG_ERROR(settingsLog(), "addCamera()", "Add rejected: no camera families in this build");
        assign(addError_, std::optional<std::string>{noFamiliesText});
        return false;
    }
    // The first provider in the registry supplies the vendor, the kind and the default name.
    const auto& provider = providers.front();

    const std::string typedName = trimmingWhitespace(addDraft_.displayName);
    const std::string model = trimmingWhitespace(addDraft_.model);
    const std::string address = trimmingWhitespace(addDraft_.ipAddress);
    const std::string fingerprint = fingerprintAsShownOnCamera(trimmingWhitespaceAndNewlines(addDraft_.fingerprint));
    const std::string name = typedName.empty() ? provider->displayName(model) : typedName;

    // A new random UUID, default sync settings and the clock's current time complete the new
    // camera.
    ConfiguredCamera camera{
        CameraConfiguration{UUID::random(), name, provider->kind(),
                            CameraIdentity{provider->vendor(), model, HardwareIdentifier::macAddress(*mac)},
                            address.empty() ? std::optional<CameraEndpoint>{}
                                            : std::optional<CameraEndpoint>{CameraEndpoint::network(address)},
                            CameraCredentials{nonEmpty(addDraft_.username), nonEmpty(addDraft_.password), nonEmpty(fingerprint)}},
        SyncSettings{}, clock_->now()};

    try {
        storeOf(engine_).add(camera);
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(settingsLog(), "addCamera()", "Could not add " + name + ": " + error.what());
        assign(addError_, std::optional<std::string>{error.what()});
        return false;
    }
    TAVO_LOG_NOTICE(settingsLog(), "addCamera()",
                    "Added " + name + " (" + camera.configuration.identity.ledgerKey() + "), endpoint " +
                        (address.empty() ? std::string("none") : address));
    // The list learns of the camera from the store's announcement; select it
    // now so the form shows it as soon as it is listed.
    assign(selectedCameraID_, std::optional<UUID>{camera.id()});
    loadDraft();
    assign(testState_, TestState::idle());
    // Closing the sheet leaves the add draft as it is; the next opening resets it.
    setIsAddPresented(false);
    return true;
}

}  // namespace tavo

std::size_t std::hash<tavo::SettingsModel::Draft>::operator()(const tavo::SettingsModel::Draft& d) const noexcept {
    // All seven string fields feed the hash.
    return tavo::Hasher()
        .combineAll(d.displayName, d.model, d.macAddress, d.ipAddress, d.username, d.password, d.fingerprint)
        .finalize();
}

std::size_t std::hash<tavo::SettingsModel::TestState>::operator()(const tavo::SettingsModel::TestState& s) const noexcept {
    // The case and the text feed the hash.
    return tavo::Hasher().combineAll(s.caseOf, s.text).finalize();
}

std::size_t std::hash<tavo::SettingsModel::Discovered>::operator()(const tavo::SettingsModel::Discovered& f) const noexcept {
    // The sighting, the added flag and the shown name feed the hash.
    return tavo::Hasher().combineAll(f.sighting, f.isAlreadyAdded, f.name).finalize();
}
