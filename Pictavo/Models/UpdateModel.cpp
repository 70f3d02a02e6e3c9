/*
 * Starts the software updater, mirrors its automatic-check setting into a property that emits
 * changed(), and turns the updater's request to relaunch into a deferred install. The constructor
 * fills any missing busy and shutdown seams from the engine, then starts the candidate updater.
 * Only on success does updater_ point at it, so every later method treats a null updater_ as a
 * failed start. A postponed relaunch hops to the main thread and checks whether imports run. It
 * then either shuts the engine down and installs, asks the user, or polls once per second until
 * idle, and install runs only after shutdown has returned.
 */
#include "Pictavo/Models/UpdateModel.hpp"

#include "Pictavo/PictavoLog.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoService/SyncEngine.hpp"

#include <QPointer>

#include <chrono>
#include <exception>

namespace tavo {
namespace {

// Spacing between busy checks while waiting to install, so after the engine goes idle the install
// starts roughly this much later at most, plus the time of one isBusy call.
constexpr auto kBusyPollInterval = std::chrono::seconds(1);

}  // namespace

UpdateModel::UpdateModel(SyncEngine* engine, std::unique_ptr<Updater> updater, QObject* parent)
    : UpdateModel(engine, std::move(updater), Options{}, parent) {}

UpdateModel::UpdateModel(SyncEngine* engine, std::unique_ptr<Updater> updater, Options options, QObject* parent)
    : QObject(parent), candidate_(std::move(updater)), clock_(options.clock ? options.clock : Clock::system()),
      options_(std::move(options)) {
    // The default seams treat a null engine as never busy and skip its shutdown, so a model built
    // without an engine installs at once.
    if (!options_.isBusy) options_.isBusy = [engine] { return engine != nullptr && engine->hasActiveImports(); };
    if (!options_.shutdown) {
        options_.shutdown = [engine] {
            if (engine != nullptr) engine->prepareForTermination();
        };
    }

    try {
        // A null updater takes the same catch path as a start that throws: startupError_ gets the
        // user-facing text and updater_ stays null.
        if (!candidate_) throw std::runtime_error("no updater is configured for this build");
        candidate_->start(*this);
    } catch (const std::exception& error) {
        startupError_ = kStartupErrorText;
        TAVO_LOG_ERROR(updatesLog(), "init(engine:)", std::string("The software updater failed to start: ") + error.what());
        return;
    }
    // Reached only when start returned normally; candidate_ keeps ownership whether or not the
    // start succeeded.
    updater_ = candidate_.get();
    automaticallyChecks_ = updater_->automaticallyChecksForUpdates();
    // The handler may fire on any thread and after the model is destroyed, so the QPointer is
    // checked again on the main thread before the model is touched.
    updater_->observeAutomaticChecks([self = QPointer<UpdateModel>(this)](bool value) {
        postToMain(self.data(), [self, value] {
            if (self) self->setAutomaticallyChecks(value);
        });
    });
    TAVO_LOG_NOTICE(updatesLog(), "init(engine:)", "The software updater started");
}

UpdateModel::~UpdateModel() = default;

void UpdateModel::setAutomaticallyChecks(bool value) {
    // changed() is emitted only on a real change of the mirrored value.
    if (automaticallyChecks_ != value) {
        automaticallyChecks_ = value;
        emit changed();
    }
    // Written through only when it differs, so the two never feed back.
    if (updater_ != nullptr && updater_->automaticallyChecksForUpdates() != value) {
        updater_->setAutomaticallyChecksForUpdates(value);
    }
}

void UpdateModel::checkForUpdates() {
    if (options_.activate) options_.activate();
    if (updater_ != nullptr && updater_->canCheckForUpdates()) {
        updater_->checkForUpdates();
        return;
    }
    // With an updater, the only way here is canCheckForUpdates() returning false, meaning a check
    // already runs; without one, the startup error text is shown.
    const std::string text = updater_ != nullptr ? kCheckRunningText : startupError_.value_or(kUnavailableText);
    if (options_.showAlert) options_.showAlert(kAlertTitle, text);
}

bool UpdateModel::shouldPostponeRelaunch(std::function<void()> install) {
    // Always answers true (postpone); install moves to the main thread and is handed to
    // installWhenIdle.
    postToMain(this, [this, install = std::move(install)]() mutable { installWhenIdle(std::move(install)); });
    return true;
}

void UpdateModel::updaterDidAbort(int code) {
    postToMain(this, [code] {
        TAVO_LOG_WARNING(updatesLog(), "updater(_:didAbortWithError:)",
                         "The software updater ended an update check with code " + std::to_string(code));
    });
}

void UpdateModel::installWhenIdle(std::function<void()> install) {
    tasks_.run<bool>(
        this, [isBusy = options_.isBusy](std::stop_token) { return isBusy(); },
        [this, install = std::move(install)](bool busy) mutable {
            if (!busy) return shutDownThenInstall(std::move(install));
            if (options_.activate) options_.activate();
            // Without an ask seam, stopNow is false and the install waits until the engine is
            // idle.
            const bool stopNow =
                options_.ask && options_.ask(kInstallQuestion, kInstallInformation, kStopAndInstall, kInstallAfterImport);
            if (stopNow) return shutDownThenInstall(std::move(install));
            waitUntilIdleThenInstall(std::move(install));
        });
}

void UpdateModel::shutDownThenInstall(std::function<void()> install) {
    tasks_.run<bool>(
        this,
        [shutdown = options_.shutdown](std::stop_token) {
            shutdown();
            return true;
        },
        [install = std::move(install)](bool) { install(); });
}

void UpdateModel::waitUntilIdleThenInstall(std::function<void()> install) {
    tasks_.run<bool>(
        this,
        [isBusy = options_.isBusy, shutdown = options_.shutdown, clock = clock_](std::stop_token stop) {
            // First look right away, then one per second, with no upper bound.
            while (isBusy()) {
                // A false result from sleepFor ends the task without calling shutdown; the
                // completion then gets false and skips install.
                if (!clock->sleepFor(std::chrono::duration_cast<Microseconds>(kBusyPollInterval), stop)) return false;
            }
            shutdown();
            return true;
        },
        [install = std::move(install)](bool ready) {
            if (ready) install();
        });
}

}  // namespace tavo
