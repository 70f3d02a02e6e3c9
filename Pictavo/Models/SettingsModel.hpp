#pragma once

#include "Pictavo/Models/MainThread.hpp"
#include "TavoCore/CameraIdentity.hpp"
#include "TavoCore/CameraSighting.hpp"
#include "TavoRuntime/AsyncStream.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoService/ConfiguredCamera.hpp"
#include "TavoService/SyncSettings.hpp"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tavo {

class CameraSourceRegistry;
class CameraStore;
class SyncEngine;

// The model behind the Settings window's camera panes: the registered cameras
// as the camera store has them, the selection and its edit form, the
// connection test with host-key trust, removal, the network scan and the add
// form. Main thread only. The camera store is the one truth: the list changes
// only when the store announces a change, so an add or a removal through the
// model shows up when that announcement arrives.
class SettingsModel : public QObject {
    Q_OBJECT

public:
    enum class Pane : std::uint8_t { general, cameras, destination, account, logging };
    static constexpr Pane allPanes[] = {Pane::general, Pane::cameras, Pane::destination, Pane::account, Pane::logging};

    // The edit form of one camera; every field as the user typed it.
    struct Draft {
        std::string displayName;
        std::string model;
        std::string macAddress;
        std::string ipAddress;
        std::string username;
        std::string password;
        std::string fingerprint;

        // The form of a stored camera: the MAC text only for a MAC identity,
        // the host only for a network endpoint, absent credentials as empty.
        static Draft from(const ConfiguredCamera& camera);

        friend bool operator==(const Draft&, const Draft&) = default;
    };

    // The connection test's state; `text` is the message (succeeded, failed)
    // or the presented fingerprint (untrusted), empty otherwise.
    struct TestState {
        enum class Case : std::uint8_t { succeeded, failed, untrusted, idle, testing };
        Case caseOf = Case::idle;
        std::string text;

        static TestState succeeded(std::string message) { return {Case::succeeded, std::move(message)}; }
        static TestState failed(std::string message) { return {Case::failed, std::move(message)}; }
        static TestState untrusted(std::string fingerprint) { return {Case::untrusted, std::move(fingerprint)}; }
        static TestState idle() { return {}; }
        static TestState testing() { return {Case::testing, {}}; }

        friend bool operator==(const TestState&, const TestState&) = default;
    };

    // One camera a scan found.
    struct Discovered {
        CameraSighting sighting;
        bool isAlreadyAdded = false;
        std::string name;

        // From a sighting, given the identities registered when the scan began:
        // already added only for an identity in that set; named by the endpoint
        // without an identity, by the model without a source kind, else by the
        // registry's display name for the model.
        static Discovered make(const CameraSighting& sighting, const std::unordered_set<CameraIdentity>& registered,
                               const CameraSourceRegistry& registry);

        // The endpoint's text followed directly by the hardware identifier's text.
        std::string id() const;
        // The row's second line: the MAC text (for a MAC identity) and the
        // endpoint's text, joined by " · ".
        std::string addressLine() const;

        friend bool operator==(const Discovered&, const Discovered&) = default;
    };

    explicit SettingsModel(SyncEngine& engine, QObject* parent = nullptr,
                           std::shared_ptr<Clock> clock = Clock::system());
    ~SettingsModel() override;

    // ---- state --------------------------------------------------------------
    const std::optional<Pane>& requestedPane() const { return requestedPane_; }
    const std::vector<ConfiguredCamera>& cameras() const { return cameras_; }
    const std::optional<UUID>& selectedCameraID() const { return selectedCameraID_; }
    std::optional<ConfiguredCamera> selectedCamera() const;
    const Draft& draft() const { return draft_; }
    const Draft& savedDraft() const { return savedDraft_; }
    const std::optional<std::string>& saveError() const { return saveError_; }
    const TestState& testState() const { return testState_; }
    bool isRemoving() const { return isRemoving_; }
    bool isAddPresented() const { return isAddPresented_; }
    const Draft& addDraft() const { return addDraft_; }
    const std::vector<Discovered>& discovered() const { return discovered_; }
    bool isScanning() const { return isScanning_; }
    const std::optional<std::string>& scanMessage() const { return scanMessage_; }
    const std::optional<std::string>& addError() const { return addError_; }
    bool hasSlowBrowsers() const { return hasSlowBrowsers_; }
    SyncEngine& engine() const { return engine_; }

    // ---- what the views show, decided here ---------------------------------
    // The form holds edits that are not saved (Revert and Save are offered).
    bool hasUnsavedChanges() const { return !(draft_ == savedDraft_); }
    // "Add Camera" is offered only for a MAC address that reads.
    bool canAddCamera() const;
    // The sync settings the Syncing controls show: the selected camera's, or
    // the defaults of a new camera when none is selected.
    SyncSettings displayedSync() const;
    // "Remove <name>?", or "Remove this camera?" without a selection.
    std::string removalTitle() const;

    // ---- bindings --------------------------------------------------------------
    void setRequestedPane(std::optional<Pane> pane);
    // A different id loads that camera into the form and clears the test.
    void setSelectedCameraID(std::optional<UUID> id);
    void setDraft(Draft draft);
    void setAddDraft(Draft draft);
    void setIsRemoving(bool removing);
    // Opening the sheet empties the add form and the scan results; closing
    // keeps them, and neither stops a running scan.
    void setIsAddPresented(bool presented);

    // ---- operations --------------------------------------------------------------
    // Selects the camera when it is listed, then asks for the Cameras pane.
    void showCameras(std::optional<UUID> selecting);
    // Validates the form and writes the selected camera's connection details.
    void save();
    // The form's Revert: back to the saved values, no error shown.
    void revert();
    // Applies one change to the selected camera's sync settings and stores it.
    void updateSync(const std::function<void(SyncSettings&)>& change);

    // Connects to the selected camera with the saved form and reports in
    // testState(); `done` runs on the main thread when the test has ended
    // (also when it did not start).
    void testConnection(std::function<void()> done = {});
    // Only while the test state is untrusted: trusts the presented key, saves
    // and tests again.
    void trustPresentedFingerprint(std::function<void()> done = {});
    // Closes the selected camera's session and removes it from the store; the
    // import history stays.
    void removeSelected(std::function<void()> done = {});

    // Asks the fast browsers (quick) or every browser (deep) at once.
    void scan(bool deep);
    void stopScan();
    // Copies a found camera into the add form.
    void choose(const Discovered& found);
    // Registers the camera of the add form; true when it was added.
    bool addCamera();

signals:
    void changed();

private:
    struct ScanRun;
    struct TestOutcome;

    static CameraStore& storeOf(SyncEngine& engine);
    void reloadCameras();
    void followStore();
    void loadDraft();
    void resetAddForm();
    void continueTest(const ConfiguredCamera& camera, bool engineOn, std::function<void()> done);
    void handleScanAnswer(const std::shared_ptr<ScanRun>& run, const std::string& browserName,
                          std::optional<std::vector<CameraSighting>> sightings, const std::string& failure);
    void finishScan(const std::shared_ptr<ScanRun>& run);

    template <class T>
    bool assign(T& field, T value);

    SyncEngine& engine_;
    std::shared_ptr<Clock> clock_;

    std::optional<Pane> requestedPane_;
    std::vector<ConfiguredCamera> cameras_;
    std::optional<UUID> selectedCameraID_;
    Draft draft_;
    Draft savedDraft_;
    std::optional<std::string> saveError_;
    TestState testState_;
    bool isRemoving_ = false;
    bool isAddPresented_ = false;
    Draft addDraft_;
    std::vector<Discovered> discovered_;
    bool isScanning_ = false;
    std::optional<std::string> scanMessage_;
    std::optional<std::string> addError_;
    bool hasSlowBrowsers_ = false;

    std::shared_ptr<ScanRun> scanRun_;
    // Declared last: destroyed first, so no task or reader outlives the state.
    BackgroundTasks tasks_;
    std::unique_ptr<StreamFollower<Signal>> storeWatcher_;
};

// The pane's identifier ("general", "cameras", …) and back; an unknown text
// names no pane.
std::string_view rawValue(SettingsModel::Pane pane);
std::optional<SettingsModel::Pane> paneFromRawValue(std::string_view text);

// Text without the white space (spaces, tabs and the other Unicode spaces) at
// either end; line breaks stay.
std::string trimmingWhitespace(std::string_view text);

}  // namespace tavo

template <>
struct std::hash<tavo::SettingsModel::Draft> {
    std::size_t operator()(const tavo::SettingsModel::Draft& draft) const noexcept;
};

template <>
struct std::hash<tavo::SettingsModel::TestState> {
    std::size_t operator()(const tavo::SettingsModel::TestState& state) const noexcept;
};

template <>
struct std::hash<tavo::SettingsModel::Discovered> {
    std::size_t operator()(const tavo::SettingsModel::Discovered& found) const noexcept;
};
