#pragma once

#include "Pictavo/Models/MainThread.hpp"
#include "Pictavo/Models/Updater.hpp"
#include "TavoRuntime/Clock.hpp"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavo {

class SyncEngine;

// Owns the software updater for the life of the application: starts it,
// mirrors its automatic-check setting, offers the user's check, and holds
// back the restart that installs an update until the engine has stopped.
// Main thread only.
class UpdateModel : public QObject, private UpdaterDelegate {
    Q_OBJECT

public:
    static constexpr const char* kStartupErrorText = "The update service could not start. Restart Pictavo and try again.";
    static constexpr const char* kAlertTitle = "Pictavo Updates";
    static constexpr const char* kUnavailableText = "The update service is unavailable.";
    static constexpr const char* kCheckRunningText = "An update check is already in progress. Check the open update window.";
    static constexpr const char* kInstallQuestion = "Stop the current import and install the update?";
    static constexpr const char* kInstallInformation =
        "Pictavo will finish stopping the import before it restarts. You can sync again after the update.";
    static constexpr const char* kStopAndInstall = "Stop and Install";
    static constexpr const char* kInstallAfterImport = "Install After Import";

    // Platform seams, filled by the shell; each may be left empty in tests.
    struct Options {
        std::shared_ptr<Clock> clock;                                          // none: the system clock
        std::function<void()> activate;                                        // bring the application to the front
        std::function<void(const std::string& title, const std::string& text)> showAlert;  // modal, one OK button
        // Modal question; true when the user chose the first button.
        std::function<bool(const std::string& message, const std::string& information, const std::string& first,
                           const std::string& second)>
            ask;
        // The engine's answers; none: the engine's own.
        std::function<bool()> isBusy;
        std::function<void()> shutdown;
    };

    // `updater` may be null: the model then runs as one whose updater failed to start.
    UpdateModel(SyncEngine* engine, std::unique_ptr<Updater> updater, QObject* parent = nullptr);
    UpdateModel(SyncEngine* engine, std::unique_ptr<Updater> updater, Options options, QObject* parent = nullptr);
    ~UpdateModel() override;

    const std::optional<std::string>& startupError() const { return startupError_; }
    bool automaticallyChecks() const { return automaticallyChecks_; }
    void setAutomaticallyChecks(bool value);

    void checkForUpdates();

signals:
    void changed();

private:
    bool shouldPostponeRelaunch(std::function<void()> install) override;
    void updaterDidAbort(int code) override;
    void installWhenIdle(std::function<void()> install);
    void shutDownThenInstall(std::function<void()> install);
    void waitUntilIdleThenInstall(std::function<void()> install);

    std::unique_ptr<Updater> candidate_;
    Updater* updater_ = nullptr;  // set only when it started
    std::shared_ptr<Clock> clock_;
    Options options_;
    std::optional<std::string> startupError_;
    bool automaticallyChecks_ = false;

    // Declared last: its destructor joins the workers while the rest lives.
    BackgroundTasks tasks_;
};

}  // namespace tavo
