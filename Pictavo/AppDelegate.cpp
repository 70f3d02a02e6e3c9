/*
 * Implements the desktop delegate: platform services fill any empty seams, the stored taskbar
 * choice drives the activation policy, and reopen and notification clicks go to the hooks the
 * application entry installed. A quit request ends the application at once while onTerminate is
 * unset. Otherwise it runs that hook once on a background task and ends the application from the
 * task's completion. isTerminating_ and teardownStarted_ make repeated quit requests emit and tear
 * down only once.
 */
#include "Pictavo/AppDelegate.hpp"

#include "Pictavo/PictavoLog.hpp"
#include "Pictavo/PlatformLoginItem.hpp"
#include "Pictavo/PlatformTaskbar.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoLogging/FileLogWriter.hpp"

#include <QCoreApplication>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <chrono>

namespace tavo {
namespace {

// Only empty seams are replaced, so a caller can fake any subset and keep the platform for the
// rest.
AppDelegateSeams withPlatformDefaults(AppDelegateSeams seams) {
    if (!seams.setActivationPolicy) seams.setActivationPolicy = &PlatformTaskbar::setActivationPolicy;
    if (!seams.activateIgnoringOtherApps) seams.activateIgnoringOtherApps = [] { PlatformTaskbar::activate(false); };
    if (!seams.replyToTerminate) seams.replyToTerminate = [] { QCoreApplication::quit(); };
    if (!seams.flushLog) seams.flushLog = [] { FileLogWriter::shared().flush(); };
    if (!seams.setLoginItem) {
        // A fresh PlatformLoginItem is built per call; no login-item state is kept in the
        // delegate.
        seams.setLoginItem = [](bool on) {
            const PlatformLoginItem item;
            if (on) {
                item.registerItem();
            } else {
                item.unregisterItem();
            }
        };
    }
    if (!seams.isLoginItem) seams.isLoginItem = [] { return PlatformLoginItem().isRegistered(); };
    return seams;
}

}  // namespace

AppDelegate::AppDelegate(std::shared_ptr<UserDefaults> defaults, AppDelegateSeams seams, QObject* parent)
    : QObject(parent), defaults_(std::move(defaults)), seams_(withPlatformDefaults(std::move(seams))) {}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applyActivationPolicy() {
    const bool show = showInDock();
    seams_.setActivationPolicy(show ? ActivationPolicy::regular : ActivationPolicy::accessory);
    // Only the regular policy brings the application forward; switching to accessory leaves it
    // where it is.
    if (show) seams_.activateIgnoringOtherApps();
}

void AppDelegate::applicationDidFinishLaunching() {
    applyActivationPolicy();
    // Notification clicks reach didReceiveNotification() through the notifier's
    // own connection to the notification service; nothing to register here.
    TAVO_LOG_INFO(appLog(), "applicationDidFinishLaunching(_:)",
                  fmt::format("Application did finish launching; taskbar entry {}", showInDock() ? "shown" : "hidden"));
}

AppDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    // quitRequested fires on the first request only, even when the request repeats.
    if (!isTerminating_) {
        isTerminating_ = true;
        emit quitRequested();
    }
    // Answering now leaves the actual ending to the caller, as terminate() does.
    if (!onTerminate) {
        TAVO_LOG_NOTICE(appLog(), "applicationShouldTerminate(_:)",
                        "Quit requested before the engine existed; terminating now");
        return TerminateReply::now;
    }
    TAVO_LOG_NOTICE(appLog(), "applicationShouldTerminate(_:)", "Quit requested; tearing the engine down first");
    // A second request while the teardown runs waits for the same answer.
    if (teardownStarted_) return TerminateReply::later;
    // Set before the task starts, so a request arriving during teardown returns later without
    // starting a second teardown.
    teardownStarted_ = true;
    tasks_.run<double>(
        this,
        [hook = onTerminate](std::stop_token) {
            const auto started = std::chrono::steady_clock::now();
            try {
                hook();
            } catch (const std::exception& error) {
                TAVO_LOG_ERROR(appLog(), "applicationShouldTerminate(_:)",
                               fmt::format("Engine teardown failed: {}", error.what()));
            }
            // Elapsed seconds as a double, e.g. 1500 ms gives 1.5.
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        },
        [this](double seconds) {
            TAVO_LOG_NOTICE(appLog(), "applicationShouldTerminate(_:)",
                            fmt::format("Engine torn down in {}; terminating", logDescription(seconds)));
            // Flushing first keeps the final log lines from being lost when the reply ends the
            // application.
            seams_.flushLog();
            emit readyToTerminate();
            seams_.replyToTerminate();
        });
    return TerminateReply::later;
}

void AppDelegate::terminate() {
    // On later, the teardown's completion replies; replying here would end the application before
    // the engine is down.
    if (applicationShouldTerminate() == TerminateReply::now) seams_.replyToTerminate();
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    TAVO_LOG_INFO(appLog(), "applicationShouldHandleReopen(_:hasVisibleWindows:)",
                  fmt::format("Reopen requested (tray icon click); visible windows: {}", hasVisibleWindows ? "true" : "false"));
    if (!hasVisibleWindows && onReopen) onReopen();
    return false;
}

void AppDelegate::didReceiveNotification(const QVariantMap& userInfo) {
    std::optional<std::string> runID;
    const auto found = userInfo.find(QStringLiteral("runID"));
    // Only a string value counts: {"runID": "abc"} logs " for run abc", any other type logs no
    // run.
    if (found != userInfo.end() && found->typeId() == QMetaType::QString) runID = found->toString().toStdString();
    TAVO_LOG_INFO(appLog(), "userNotificationCenter(_:didReceive:)",
                  fmt::format("Notification tapped{}; opening Activity", runID ? " for run " + *runID : std::string()));
    // Posted to the main thread because this method may run on any thread; runID is captured by
    // value.
    postToMain(this, [this, runID] {
        if (onNotificationTap) onNotificationTap(runID);
    });
}

bool AppDelegate::showInDock() const {
    // With no stored value the entry shows, so a new install appears in the taskbar.
    if (!defaults_->contains(showInDockKey)) return true;
    return defaults_->boolForKey(showInDockKey);
}

void AppDelegate::setShowInDock(bool show) {
    // Stored first, because applyActivationPolicy reads the choice back through showInDock().
    defaults_->set(showInDockKey, show);
    applyActivationPolicy();
}

void AppDelegate::setOpenAtLogin(bool open) {
    seams_.setLoginItem(open);
}

bool AppDelegate::openAtLogin() const {
    return seams_.isLoginItem();
}

}  // namespace tavo
