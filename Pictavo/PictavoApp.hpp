#pragma once

// The application's entry and the one owner of its long-lived objects: the
// delegate, the composition root, the models (created in a fixed order, each
// with the engine) and the windows, which open only by identifier:
// "onboarding" (Welcome), "activity" (Activity), "sync" (Sync) and "settings"
// or "settings/<pane>" (Settings). The tray icon stands in for the menu-bar
// extra; the first time it is shown it runs launch(): the launch lines, the
// Local Network state, the saved engine switch, the Welcome window, the
// window arguments, the test notification and last the launch automation.

#include "Pictavo/AppDelegate.hpp"
#include "Pictavo/AppServices.hpp"
#include "Pictavo/LaunchAutomation.hpp"
#include "Pictavo/WindowOpener.hpp"
#include "Pictavo/Views/ViewEnvironment.hpp"

#include <QObject>
#include <QRect>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSystemTrayIcon;
class QWidget;

namespace tavo {

class CameraStore;
class NotificationCenter;
class StatusItemLabel;
class MenuBarModel;
class SettingsModel;
class ActivityModel;
class SyncNotifier;
class LoggingModel;
class DestinationModel;
class SyncFlowModel;
class UpdateModel;
class PermissionsModel;
class MenuBarPanel;

// What the entry takes from its surroundings; empty members take the desktop's
// own services. Tests give fakes.
struct PictavoAppSeams {
    AppServicesSeams services;
    AppDelegateSeams delegate;
    // The defaults of the delegate, the menu bar, the notifier and the Welcome check.
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<NotificationCenter> notifications;
    // Replaces the real windows: what the registered opener calls.
    WindowOpener::Action openWindow;
    LaunchAutomation::Options automation;
    // No tray icon (tests).
    bool withoutTray = false;
    // Whether the desktop shows tray icons; empty: Qt's answer, or yes
    // without a tray icon (tests).
    std::function<bool()> systemTrayAvailable;
    // No software updater (tests): the update model runs as one whose updater
    // failed to start.
    bool withoutUpdater = false;
};

class PictavoApp : public QObject {
    Q_OBJECT
public:
    // `arguments`: the process's arguments, the program path first.
    explicit PictavoApp(std::vector<std::string> arguments, PictavoAppSeams seams = {}, QObject* parent = nullptr);
    ~PictavoApp() override;

    // The desktop finished launching: the delegate applies the taskbar choice,
    // then the tray icon is shown (which runs launch() once per process).
    void start();

    // The launch handling; `done` runs when the launch automation has ended.
    void launch(std::function<void()> done = {});

    // A later start of the program handed over its arguments (the program
    // path first): opens the windows they ask for, or brings ours forward,
    // then runs what else they ask (test notification, automation).
    void launchedAgain(const std::vector<std::string>& arguments, std::function<void()> done = {});

    // Whether the desktop shows our tray icon. Without one, the Activity
    // window opens at launch and carries a button for the panel.
    bool hasSystemTray() const;

    AppDelegate& appDelegate() const { return *appDelegate_; }
    AppServices& services() const { return *services_; }
    WindowOpener& windowOpener() const { return *opener_; }
    StatusItemLabel& statusItem() const { return *label_; }
    // The models, for every view.
    ViewEnvironment environment() const;

    // The window with that identifier, when it was opened once.
    QWidget* window(const std::string& identifier) const;
    // The menu panel, once it was opened.
    MenuBarPanel* panel() const { return panel_.get(); }

    // The host that the Local Network check probes: the network host of the
    // first registered camera's last known address; none when there is no
    // camera, it has no known address, or that is a USB endpoint.
    static std::optional<std::string> probeHost(const CameraStore& store);

    // Whether launch() opens the Welcome window.
    static bool shouldOpenWelcome(std::size_t cameraCount, bool welcomeDismissed, const std::vector<std::string>& arguments);

private:
    void openWindow(const std::string& identifier);
    QWidget& makeWindow(const std::string& identifier);
    void togglePanel(QRect anchor = {});
    void runLaunchRequests(const std::vector<std::string>& arguments, std::function<void()> done);
    void addPanelButton(QWidget& activityFrame);
    void localNetworkChanged();

    std::vector<std::string> arguments_;
    PictavoAppSeams seams_;

    std::unique_ptr<AppDelegate> appDelegate_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<MenuBarModel> menu_;
    std::unique_ptr<SettingsModel> settings_;
    std::unique_ptr<ActivityModel> activity_;
    std::unique_ptr<SyncNotifier> notifier_;
    std::unique_ptr<LoggingModel> logging_;
    std::unique_ptr<DestinationModel> destination_;
    std::unique_ptr<SyncFlowModel> syncFlow_;
    std::unique_ptr<UpdateModel> updates_;
    std::unique_ptr<PermissionsModel> permissions_;
    std::unique_ptr<WindowOpener> opener_;
    std::unique_ptr<LaunchAutomation> automation_;

    std::unique_ptr<QSystemTrayIcon> tray_;
    std::unique_ptr<StatusItemLabel> label_;
    std::unique_ptr<MenuBarPanel> panel_;
    std::map<std::string, std::unique_ptr<QWidget>> windows_;
    std::string lastLocalNetwork_;
};

}  // namespace tavo
