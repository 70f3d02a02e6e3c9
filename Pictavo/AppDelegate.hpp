#pragma once

// The application's delegate towards the desktop: it keeps the taskbar entry
// as the user chose, makes quitting wait for the sync engine's teardown, opens
// the Activity window when the user clicks the application's icon with no
// window visible or clicks one of its notifications, and carries the two
// settings that act on the application as a whole (taskbar entry, open at
// login).
//
// It knows neither the engine nor any model: the application entry installs
// three hooks, and the delegate does nothing in their place while one is
// missing. Main thread only, except didReceiveNotification(), which may be
// called from any thread.

#include "Pictavo/Models/MainThread.hpp"
#include "TavoRuntime/UserDefaults.hpp"

#include <QObject>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tavo {

// Whether the application shows in the taskbar (regular) or only in the tray
// (accessory).
enum class ActivationPolicy { regular, accessory };

// The desktop services the delegate acts through; tests give recording fakes.
struct AppDelegateSeams {
    // Applies the taskbar choice to the application's windows.
    std::function<void(ActivationPolicy)> setActivationPolicy;
    // Asks to bring the application forward without forcing it: it comes
    // forward only when no other application is active.
    std::function<void()> activateIgnoringOtherApps;
    // Lets the application end (the deferred answer to a quit request).
    std::function<void()> replyToTerminate;
    // Waits until the file log has written every line queued so far.
    std::function<void()> flushLog;
    // Registers (true) or unregisters (false) the application as a login item;
    // throws the system's error.
    std::function<void(bool)> setLoginItem;
    // Whether the application is registered as a login item now.
    std::function<bool()> isLoginItem;
};

class AppDelegate : public QObject {
    Q_OBJECT
public:
    // The answer to a quit request.
    enum class TerminateReply { now, later };

    static constexpr const char* showInDockKey = "Pictavo.showInDock";

    // Empty seams take the desktop's own services (Platform layers of the shell).
    explicit AppDelegate(std::shared_ptr<UserDefaults> defaults = UserDefaults::standard(), AppDelegateSeams seams = {},
                         QObject* parent = nullptr);
    ~AppDelegate() override;

    // ---- hooks installed by the application entry --------------------------
    // Tears the engine down. Blocking: the delegate runs it on a worker thread.
    std::function<void()> onTerminate;
    // Opens the Activity window and selects the run, when one is given.
    std::function<void(std::optional<std::string> runID)> onNotificationTap;
    // Opens the Activity window.
    std::function<void()> onReopen;

    // True from the first quit request on; never reset.
    bool isTerminating() const { return isTerminating_; }

    // Quits the application the orderly way (the Quit command, a termination
    // signal): asks applicationShouldTerminate() and ends at once when it
    // answers now; otherwise the teardown ends the application.
    void terminate();

    // ---- desktop events ------------------------------------------------------
    void applicationDidFinishLaunching();
    TerminateReply applicationShouldTerminate();
    // The user clicked the application's icon while it runs; always false (the
    // desktop's own handling never runs).
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The user clicked one of the application's notifications; its user info
    // may carry the run it announced under "runID". Any thread.
    void didReceiveNotification(const QVariantMap& userInfo);

    // ---- settings of the General pane ---------------------------------------
    // True when the defaults hold no value.
    bool showInDock() const;
    void setShowInDock(bool show);
    // Throws the system's error (std::exception with a user-facing what()).
    void setOpenAtLogin(bool open);
    // Reads the login-item state back from the system.
    bool openAtLogin() const;

signals:
    // The first quit request: isTerminating() holds from now on.
    void quitRequested();
    // The engine is torn down and the file log flushed; the application may end.
    void readyToTerminate();

private:
    void applyActivationPolicy();

    std::shared_ptr<UserDefaults> defaults_;
    AppDelegateSeams seams_;
    bool isTerminating_ = false;
    bool teardownStarted_ = false;
    BackgroundTasks tasks_;
};

}  // namespace tavo
