#pragma once

#include "Pictavo/Models/DamagedFileNotice.hpp"
#include "Pictavo/Models/MainThread.hpp"
#include "Pictavo/Models/MenuBarColor.hpp"
#include "TavoCore/CameraStatus.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoRuntime/UserDefaults.hpp"
#include "TavoService/CameraPresence.hpp"
#include "TavoService/EngineEvent.hpp"
#include "TavoService/RunProgress.hpp"
#include "TavoService/SyncSummary.hpp"

#include <QIcon>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavo {

class SyncEngine;

// The model behind the tray icon and its panel: the engine switch as the
// engine last reported it, one row per registered camera (presence,
// connection, running sync, live progress, last sync, first-import state,
// battery), the live tally of every running job and a one-line notice.
// Main thread only; every engine call runs on a worker thread of its own and
// its effect comes back as an engine event or a posted answer.
class MenuBarModel : public QObject {
    Q_OBJECT

public:
    // One registered camera as the panel shows it.
    struct CameraRow {
        UUID id;
        std::string name;
        CameraPresence presence;
        bool isConnected = false;
        bool isSyncing = false;
        std::optional<std::string> progress;  // phase text of the camera's running job
        std::optional<double> fraction;       // 0...1, absent while the total is unknown
        std::optional<std::string> overall;   // "3 of 10 · 2 skipped"
        std::optional<SyncSummary> lastSync;  // last menu-bar sync that ended while we ran
        std::optional<bool> needsSetup;       // never imported to the destination; absent while unknown
        std::optional<CameraStatus> status;   // last battery reading

        friend bool operator==(const CameraRow&, const CameraRow&) = default;
    };

    // The state the tray icon shows, in order of increasing precedence after `off`.
    enum class StatusGlyph : std::uint8_t { off, watching, ready, onNetwork, syncing };

    // How a sync asked for from the panel went.
    class SyncRequestOutcome {
    public:
        enum class Case : std::uint8_t { started, needsFirstImport, failed };
        static SyncRequestOutcome started() { return SyncRequestOutcome(Case::started, {}); }
        static SyncRequestOutcome needsFirstImport() { return SyncRequestOutcome(Case::needsFirstImport, {}); }
        static SyncRequestOutcome failed(std::string message) { return SyncRequestOutcome(Case::failed, std::move(message)); }
        Case caseOf() const { return case_; }
        // The refusal's text for `failed`; empty otherwise.
        const std::string& message() const { return message_; }
        friend bool operator==(const SyncRequestOutcome&, const SyncRequestOutcome&) = default;

    private:
        SyncRequestOutcome(Case c, std::string message) : case_(c), message_(std::move(message)) {}
        Case case_;
        std::string message_;
    };

    static constexpr std::string_view engineEnabledKey = "Pictavo.engineEnabled";

    // Builds the rows from the engine's camera store and follows the engine's
    // events from this moment on. The engine must outlive the model.
    explicit MenuBarModel(SyncEngine& engine, std::shared_ptr<UserDefaults> defaults = UserDefaults::standard(),
                          QObject* parent = nullptr);
    ~MenuBarModel() override;

    // ---- state -----------------------------------------------------------------
    bool isEnabled() const { return isEnabled_; }
    const std::vector<CameraRow>& rows() const { return rows_; }
    const CameraRow* row(const UUID& cameraID) const;
    const std::unordered_map<UUID, RunProgress>& tallies() const { return tallies_; }
    const std::optional<std::string>& notice() const { return notice_; }
    bool localNetworkDenied() const { return localNetworkDenied_; }
    // Written by the application entry from the permission model.
    void setLocalNetworkDenied(bool denied);
    // The files that could not be used at start, for the panel: those given
    // here (the ledger, the camera settings), then the destination settings
    // while the engine's destination store reports its file damaged. The
    // destination follows the store, so its line goes once a choice is made;
    // a destination entry given here is ignored.
    std::vector<DamagedFileNotice> damagedFiles() const;
    // Written once by the application entry from the composition root.
    void setDamagedFiles(std::vector<DamagedFileNotice> files);

    // ---- derived values --------------------------------------------------------
    MenuBarColor statusTint() const;
    std::string statusLine() const;
    StatusGlyph statusGlyph() const;
    // The tray icon's image for the current glyph.
    QIcon glyph() const;
    // The saved engine switch: on when nothing was ever saved.
    static bool savedPreference(const UserDefaults& defaults);

    // ---- actions ---------------------------------------------------------------
    // Asks the engine to switch on or off; isEnabled follows the engine's answer.
    void setEnabled(bool on);
    // At launch: switches the engine on when the saved switch is on.
    void applyPreference();
    // Starts a background sync of the camera; `completion` (optional) gets the outcome.
    void requestSync(const UUID& cameraID, std::function<void(SyncRequestOutcome)> completion = {});
    void cancelSync(const UUID& cameraID);
    // When the engine is on: every camera is checked now, then the first-import states.
    void checkNow();
    // Re-reads, row by row, whether each camera still needs its first import.
    // `done` (optional) runs once every row of the snapshot has been answered.
    void refreshSetupStates(std::function<void()> done = {});

    // Applies one engine event (the event follower calls it; tests may too).
    void handle(const EngineEvent& event);

    // The phase text a running job shows for one import event; none for events
    // that leave the last text standing.
    static std::optional<std::string> phaseText(const ImportEvent& event);

signals:
    void changed();

private:
    void rebuildRows();
    void setRows(std::vector<CameraRow> rows);
    // Copies the camera's row, applies `change` and writes it back only when it differs.
    void updateRow(const UUID& cameraID, const std::function<void(CameraRow&)>& change);
    void setNotice(std::optional<std::string> notice);
    void setIsEnabled(bool on);
    void readDestinationDamage();
    std::string nameOf(const UUID& cameraID) const;

    void handleJobProgress(const EngineEvent::JobProgress& progress);
    void handleJobFinished(const EngineEvent::JobFinished& finished);
    void handleEnabledChanged(bool on);
    void handleSyncFinished(const EngineEvent::SyncFinished& finished);

    SyncEngine& engine_;
    std::shared_ptr<UserDefaults> defaults_;

    bool isEnabled_ = false;
    std::vector<CameraRow> rows_;
    std::unordered_map<UUID, RunProgress> tallies_;
    std::optional<std::string> notice_;
    bool localNetworkDenied_ = false;
    std::vector<DamagedFileNotice> damagedFiles_;
    std::optional<DamagedFileNotice> damagedDestination_;

    // Declared last: destroyed first, so no worker or reader outlives the state.
    BackgroundTasks tasks_;
    std::unique_ptr<StreamFollower<EngineEvent>> eventFollower_;
};

// "off", "watching", ... for logs and test names.
std::string_view caseName(MenuBarModel::StatusGlyph glyph);

}  // namespace tavo
