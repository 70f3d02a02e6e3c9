/*
 * Builds and wires the application's long-lived objects and routes launches, tray clicks and
 * window requests to them. The constructor creates the delegate and the service root, then the
 * models in a fixed order, then the permission model, window opener, automation, tray icon and
 * status label, and hooks delegate events to windows. launch() and launchedAgain() read the
 * process arguments to open windows, then hand over to runLaunchRequests. That step may post a
 * test notification before running the launch automation. Windows are built lazily by makeWindow,
 * kept in windows_ by identifier and reused, and the destructor drops them before the models.
 */
#include "Pictavo/PictavoApp.hpp"

#include "Pictavo/Views/CommonWidgets.hpp"
#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/DestinationModel.hpp"
#include "Pictavo/Models/LogExportReport.hpp"
#include "Pictavo/Models/LoggingModel.hpp"
#include "Pictavo/Models/MenuBarModel.hpp"
#include "Pictavo/Models/PermissionsModel.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Models/SyncFlowModel.hpp"
#include "Pictavo/Models/SyncNotifier.hpp"
#include "Pictavo/Models/FeedUpdater.hpp"
#include "Pictavo/Models/UpdateModel.hpp"
#include "Pictavo/LaunchAutomation.hpp"
#include "Pictavo/PictavoLog.hpp"
#include "Pictavo/PlatformNotificationCenter.hpp"
#include "Pictavo/PlatformTaskbar.hpp"
#include "Pictavo/StatusItemLabel.hpp"
#include "Pictavo/Views/ReadablePalette.hpp"
#include "Pictavo/Views/ActivityView.hpp"
#include "Pictavo/Views/DestinationSeams.hpp"
#include "Pictavo/Views/MenuBarPanel.hpp"
#include "Pictavo/Views/MenuBarView.hpp"
#include "Pictavo/Views/OnboardingView.hpp"
#include "Pictavo/Views/SettingsView.hpp"
#include "Pictavo/Views/SyncFlowView.hpp"
#include "Platform/PhotoLibrary/PhotoLibraryPrompt.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoService/CameraStore.hpp"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QSystemTrayIcon>
#include <QVBoxLayout>
#include <QWidget>

#include <fmt/format.h>

#include <algorithm>

namespace tavo {
namespace {

// Matches whole arguments only, so "--show-welcome=1" does not count as "--show-welcome".
bool hasArgument(const std::vector<std::string>& arguments, std::string_view wanted) {
    return std::find(arguments.begin(), arguments.end(), wanted) != arguments.end();
}

// How each window looks when it opens.
struct WindowLook {
    const char* title;
    int width = 0;
    int height = 0;
    bool sizedByContent = false;
};

// Any other identifier, "settings" included, gets the Settings look. A width of 0 makes makeWindow
// call adjustSize instead of resize; for example "sync" opens at 620 by 580 and then takes min and
// max size from its content.
WindowLook lookOf(std::string_view identifier) {
    if (identifier == WindowOpener::onboarding) return {"Welcome", 0, 0, true};
    if (identifier == WindowOpener::activity) {
        return {"Activity", ActivityView::defaultSize.width(), ActivityView::defaultSize.height(), false};
    }
    if (identifier == WindowOpener::sync) return {"Sync", 620, 580, true};
    return {"Settings", 0, 0, false};
}

// Posts `work` to the main thread and returns at once (from any thread).
void onMainThread(std::function<void()> work) {
    postToMain(QCoreApplication::instance(), std::move(work));
}

// The update model over our feed updater, with message boxes for its questions.
std::unique_ptr<UpdateModel> makeUpdateModel(SyncEngine& engine, const BackendClient& client,
                                             const std::shared_ptr<UserDefaults>& defaults, bool withoutUpdater) {
    UpdateModel::Options options;
    // The update model's questions become blocking message boxes; ask is true only when the
    // AcceptRole button was clicked, so closing the box any other way counts as the second choice.
    options.activate = [] { PlatformTaskbar::activate(true); };
    options.showAlert = [](const std::string& title, const std::string& text) {
        QMessageBox::information(nullptr, QString::fromStdString(title), QString::fromStdString(text));
    };
    options.ask = [](const std::string& message, const std::string& information, const std::string& first,
                     const std::string& second) {
        QMessageBox box;
        box.setText(QString::fromStdString(message));
        box.setInformativeText(QString::fromStdString(information));
        auto* firstButton = box.addButton(QString::fromStdString(first), QMessageBox::AcceptRole);
        box.addButton(QString::fromStdString(second), QMessageBox::RejectRole);
        box.exec();
        return box.clickedButton() == static_cast<QAbstractButton*>(firstButton);
    };
    std::unique_ptr<Updater> updater;
    // With no updater, UpdateModel takes its failed-start path and its startup error text is what
    // the user sees on a check.
    if (!withoutUpdater) {
        FeedUpdater::Seams seams;
        // Posts the message box to the main thread and returns at once, so the caller never waits
        // on the user.
        seams.present = [](const std::string& title, const std::string& text) {
            onMainThread([title, text] {
                QMessageBox::information(nullptr, QString::fromStdString(title), QString::fromStdString(text));
            });
        };
        // Holds the engine by reference; updates_ is declared after services_, so it is destroyed
        // before the engine it captures.
        seams.importRunning = [&engine] { return engine.hasActiveImports(); };
        updater = std::make_unique<FeedUpdater>(client, PICTAVO_VERSION, defaults, std::move(seams));
    }
    return std::make_unique<UpdateModel>(&engine, std::move(updater), std::move(options));
}

}  // namespace

// Only the first camera is looked at; a later camera with a network endpoint is never tried.
std::optional<std::string> PictavoApp::probeHost(const CameraStore& store) {
    const auto cameras = store.cameras();
    if (cameras.empty()) return std::nullopt;
    const auto& endpoint = cameras.front().configuration.lastKnownEndpoint;
    if (!endpoint) return std::nullopt;
    if (const auto* network = endpoint->getIf<CameraEndpoint::Network>()) return network->host;
    return std::nullopt;
}

// Example: 0 cameras and not dismissed opens Welcome; 2 cameras open it only when "--show-welcome"
// is among the arguments.
bool PictavoApp::shouldOpenWelcome(std::size_t cameraCount, bool welcomeDismissed,
                                   const std::vector<std::string>& arguments) {
    return (cameraCount == 0 && !welcomeDismissed) || hasArgument(arguments, "--show-welcome");
}

PictavoApp::PictavoApp(std::vector<std::string> arguments, PictavoAppSeams seams, QObject* parent)
    : QObject(parent), arguments_(std::move(arguments)), seams_(std::move(seams)) {
    // Before any window: every text of the style's palette readable.
    useReadablePalette();
    // Filled here, before anything uses it, so the delegate, models and Welcome check all share
    // one defaults store.
    if (!seams_.defaults) seams_.defaults = UserDefaults::standard();

    // 1. The delegate first, then 2. the composition root.
    appDelegate_ = std::make_unique<AppDelegate>(seams_.defaults, seams_.delegate);
    services_ = std::make_unique<AppServices>(seams_.services);
    // Valid as long as services_ lives; every model below is given this same engine.
    auto& engine = services_->engine();

    // The notification service's clicks go where the desktop's would: the delegate.
    if (!seams_.notifications) seams_.notifications = std::make_shared<FreedesktopNotificationCenter>();
    // An empty run ID leaves userInfo empty instead of holding an empty string.
    seams_.notifications->setActivationHandler([delegate = appDelegate_.get()](std::string runID) {
        QVariantMap userInfo;
        if (!runID.empty()) userInfo.insert(QStringLiteral("runID"), QString::fromStdString(runID));
        delegate->didReceiveNotification(userInfo);
    });

    // 3. The models, strictly in this order, each with the engine.
    menu_ = std::make_unique<MenuBarModel>(engine, seams_.defaults);
    settings_ = std::make_unique<SettingsModel>(engine);
    activity_ = std::make_unique<ActivityModel>(engine, services_->history());
    notifier_ = std::make_unique<SyncNotifier>(engine, seams_.notifications, seams_.defaults);
    logging_ = std::make_unique<LoggingModel>(engine, services_->client(), services_->history());
    destination_ = std::make_unique<DestinationModel>(engine, desktopDestinationSeams(services_->photoLibrary()));
    syncFlow_ = std::make_unique<SyncFlowModel>(engine);
    updates_ = makeUpdateModel(engine, services_->client(), seams_.defaults, seams_.withoutUpdater);

    // 4. The permission model probes the first camera's host.
    PermissionsModel::Options permissionOptions;
    permissionOptions.defaults = seams_.defaults;
    // Reads the store on each call, so a camera added later changes the host that is probed.
    permissions_ = std::make_unique<PermissionsModel>([store = engine.store()] { return probeHost(*store); },
                                                      std::move(permissionOptions));
    // Seeded so that a first changed() with the same description leaves the menu flag alone; see
    // localNetworkChanged.
    lastLocalNetwork_ = permissions_->localNetwork().description();
    connect(permissions_.get(), &PermissionsModel::changed, this, &PictavoApp::localNetworkChanged);

    opener_ = std::make_unique<WindowOpener>([] { PlatformTaskbar::activate(true); });
    automation_ = std::make_unique<LaunchAutomation>(seams_.automation);

    // 5. The delegate's hooks.
    appDelegate_->onTerminate = [&engine, prompt = services_->photoPrompt()] {
        // A photo-library question still open is answered no first: the import
        // waiting for it, and the library's thread that asked, can then end.
        if (prompt) prompt->declineAll();
        engine.prepareForTermination();
    };
    // Opens Activity and, when the tap carried a run ID, selects that run in it.
    appDelegate_->onNotificationTap = [this](std::optional<std::string> runID) {
        opener_->open(WindowOpener::activity);
        if (runID) activity_->select(*runID);
    };
    appDelegate_->onReopen = [this] { opener_->open(WindowOpener::activity); };

    // The tray icon and its label.
    if (!seams_.withoutTray) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        tray_->setToolTip(QStringLiteral("Pictavo"));
        // Only the freedesktop center is handed the tray icon as its fallback; any other
        // notification center is left unchanged.
        if (auto* center = dynamic_cast<FreedesktopNotificationCenter*>(seams_.notifications.get())) {
            center->setFallbackTray(tray_.get());
        }
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // A middle click reports to the delegate whether any window is visible; every other
            // activation toggles the menu panel.
            if (reason == QSystemTrayIcon::MiddleClick) {
                bool visible = false;
                for (const auto& [id, window] : windows_) visible |= window->isVisible();
                appDelegate_->applicationShouldHandleReopen(visible);
                return;
            }
            togglePanel();
        });
    }
    // A seam-provided openWindow replaces real window creation for everything the label opens.
    WindowOpener::Action action = seams_.openWindow;
    if (!action) action = [this](const std::string& identifier) { openWindow(identifier); };
    label_ = std::make_unique<StatusItemLabel>(*opener_, std::move(action), [this] { launch(); }, tray_.get());
    connect(menu_.get(), &MenuBarModel::changed, this, [this] { label_->setImage(menu_->glyph()); });
    // Hides the tray icon as soon as the delegate is ready to terminate, before the process exits.
    connect(appDelegate_.get(), &AppDelegate::readyToTerminate, this, [this] {
        if (tray_) tray_->hide();
    });

    // 6. What fell back while starting; damaged files stay named in the panel.
    menu_->setDamagedFiles(services_->damagedFiles());
    for (const auto& note : services_->startupNotes()) {
        TAVO_LOG_NOTICE(appLog(), "init()", fmt::format("Startup: {}", note));
    }
}

// Runs before any member destructor, so every view is gone while all the models still exist.
PictavoApp::~PictavoApp() {
    // Views go before the models they show; the models before the engine.
    windows_.clear();
    panel_.reset();
    label_.reset();
    tray_.reset();
}

// Plain pointers into members of this object, valid only while it lives; the destructor removes
// the views before these go.
ViewEnvironment PictavoApp::environment() const {
    ViewEnvironment env;
    env.menuBar = menu_.get();
    env.settings = settings_.get();
    env.activity = activity_.get();
    env.notifier = notifier_.get();
    env.logging = logging_.get();
    env.destination = destination_.get();
    env.syncFlow = syncFlow_.get();
    env.updates = updates_.get();
    env.permissions = permissions_.get();
    env.appDelegate = appDelegate_.get();
    env.windowOpener = opener_.get();
    return env;
}

void PictavoApp::start() {
    // The delegate's launch handling runs first, then the label is shown with the current glyph.
    appDelegate_->applicationDidFinishLaunching();
    label_->show(menu_->glyph());
}

void PictavoApp::localNetworkChanged() {
    // Only a change of the state moves the menu's flag, not its first value.
    const auto now = permissions_->localNetwork().description();
    if (now == lastLocalNetwork_) return;
    lastLocalNetwork_ = now;
    menu_->setLocalNetworkDenied(permissions_->localNetwork().caseOf == PermissionsModel::Access::Case::denied);
}

void PictavoApp::launch(std::function<void()> done) {
    constexpr const char* function = "launch()";
    TAVO_LOG_NOTICE(appLog(), function, fmt::format("Launch: {}", LogExportReport::systemSummary()));
    TAVO_LOG_INFO(appLog(), function, fmt::format("Arguments: {}", argumentsAfterProgram(arguments_)));

    // Unlike localNetworkChanged, launch re-seeds lastLocalNetwork_ and sets the menu flag
    // unconditionally after a fresh refresh.
    permissions_->refresh();
    lastLocalNetwork_ = permissions_->localNetwork().description();
    menu_->setLocalNetworkDenied(permissions_->localNetwork().caseOf == PermissionsModel::Access::Case::denied);
    menu_->applyPreference();

    const auto count = services_->engine().store()->cameras().size();
    // Reads the same key string as welcome::dismissedKey.
    if (shouldOpenWelcome(count, seams_.defaults->boolForKey("Pictavo.welcomeDismissed"), arguments_)) {
        TAVO_LOG_INFO(appLog(), function, fmt::format("Opening Welcome: {} camera(s) set up", count));
        opener_->open(WindowOpener::onboarding);
    }
    // Both "--show-activity" and a missing tray open Activity; the else-if keeps it to one open
    // call and one log line when both hold.
    if (hasArgument(arguments_, "--show-activity")) {
        TAVO_LOG_INFO(appLog(), function, "Opening Activity for --show-activity");
        opener_->open(WindowOpener::activity);
    } else if (!hasSystemTray()) {
        // Nothing else would let the user reach the app.
        TAVO_LOG_NOTICE(appLog(), function, "No system tray on this desktop; opening Activity, which holds the menu");
        opener_->open(WindowOpener::activity);
    }
    runLaunchRequests(arguments_, std::move(done));
}

void PictavoApp::runLaunchRequests(const std::vector<std::string>& arguments, std::function<void()> done) {
    // Copies arguments, since automate may run later, from the notifier's completion, after the
    // caller's vector is gone.
    auto automate = [this, arguments, done = std::move(done)] {
        LaunchAutomation::LocalNetwork network{
            [this] { return permissions_->localNetwork().caseOf == PermissionsModel::Access::Case::granted; },
            [this](std::function<void()> answered) { permissions_->requestLocalNetwork(std::move(answered)); },
            [this] { return permissions_->localNetwork().description(); }};
        automation_->run(services_->engine(), std::move(network), arguments, done);
    };
    // With "--test-notification" the test notification goes first and the automation runs from its
    // completion.
    if (hasArgument(arguments, "--test-notification")) {
        notifier_->postTest(std::move(automate));
        return;
    }
    automate();
}

void PictavoApp::launchedAgain(const std::vector<std::string>& arguments, std::function<void()> done) {
    constexpr const char* function = "launchedAgain(_:)";
    TAVO_LOG_NOTICE(appLog(), function,
                    fmt::format("Started again with arguments: {}", argumentsAfterProgram(arguments)));
    // Set when any window argument was handled; only a start without one brings existing windows
    // forward.
    bool asked = false;
    if (hasArgument(arguments, "--show-welcome")) {
        opener_->open(WindowOpener::onboarding);
        asked = true;
    }
    if (hasArgument(arguments, "--show-activity")) {
        opener_->open(WindowOpener::activity);
        asked = true;
    }
    if (!asked) {
        // A plain second start: show what is open, or Activity when nothing is.
        bool anyVisible = false;
        // Raises and activates every visible window, not just the first one found.
        for (const auto& [id, window] : windows_) {
            if (!window->isVisible()) continue;
            anyVisible = true;
            raiseWindow(*window);
            window->activateWindow();
        }
        if (!anyVisible) opener_->open(WindowOpener::activity);
        PlatformTaskbar::activate(true);
    }
    runLaunchRequests(arguments, std::move(done));
}

bool PictavoApp::hasSystemTray() const {
    // The seam wins; with no tray icon built, the tray counts as available, so such runs neither
    // force Activity open nor add the panel button.
    if (seams_.systemTrayAvailable) return seams_.systemTrayAvailable();
    if (!tray_) return true;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QWidget* PictavoApp::window(const std::string& identifier) const {
    const auto found = windows_.find(identifier);
    return found == windows_.end() ? nullptr : found->second.get();
}

QWidget& PictavoApp::makeWindow(const std::string& identifier) {
    // Returns the existing window unchanged: a second open reuses the first view and its state.
    if (auto* existing = window(identifier)) return *existing;
    const auto look = lookOf(identifier);
    auto frame = std::make_unique<QWidget>();
    frame->setObjectName(QString::fromStdString(identifier));
    frame->setWindowTitle(QString::fromUtf8(look.title));
    // Parented to frame, so the layout and everything added to it are deleted with the window.
    auto* layout = new QVBoxLayout(frame.get());
    layout->setContentsMargins(0, 0, 0, 0);
    const auto env = environment();
    QWidget* content = nullptr;
    if (identifier == WindowOpener::onboarding) {
        OnboardingView::Seams seams;
        seams.openSettings = [this] { opener_->openSettings(WindowOpener::camerasPane); };
        seams.activate = [] { PlatformTaskbar::activate(true); };
        seams.isQuitting = [this] { return appDelegate_->isTerminating(); };
        // Looks the window up when called rather than capturing it, since the frame is stored only
        // after the view is built.
        seams.dismissWindow = [this] {
            if (auto* welcome = window(std::string(WindowOpener::onboarding))) welcome->close();
        };
        content = new OnboardingView(env, seams_.defaults, std::move(seams));
    } else if (identifier == WindowOpener::sync) {
        content = new SyncFlowView(env);
    } else if (identifier == WindowOpener::activity) {
        content = new ActivityView(env);
    } else {
        content = new SettingsView(env, seams_.defaults);
    }
    // Called before the content is added, so the panel button row sits above the Activity view.
    if (identifier == WindowOpener::activity && !hasSystemTray()) addPanelButton(*frame);
    layout->addWidget(content);
    // The Settings window is titled after the section it shows.
    if (identifier == WindowOpener::settings) {
        frame->setWindowTitle(content->windowTitle());
        connect(content, &QWidget::windowTitleChanged, frame.get(), &QWidget::setWindowTitle);
    }
    // Welcome and Sync take their size limits from their content; Activity
    // and Settings resize freely.
    if (look.sizedByContent) layout->setSizeConstraint(QLayout::SetMinAndMaxSize);
    // Only Activity has a width in lookOf; the other windows size to their content.
    if (look.width > 0) {
        frame->resize(look.width, look.height);
    } else {
        frame->adjustSize();
    }
    PlatformTaskbar::prepareWindow(*frame);
    auto& made = *frame;
    // Stored only after it is fully built; ownership moves to windows_ while the returned
    // reference stays valid.
    windows_.emplace(identifier, std::move(frame));
    return made;
}

void PictavoApp::openWindow(const std::string& identifier) {
    std::string key = identifier;
    std::optional<std::string> pane;
    // For example "settings/cameras" gives the key "settings" and the pane "cameras".
    const std::string settingsPrefix = std::string(WindowOpener::settings) + "/";
    if (identifier.starts_with(settingsPrefix)) {
        key = std::string(WindowOpener::settings);
        pane = identifier.substr(settingsPrefix.size());
    }
    const bool known = key == WindowOpener::onboarding || key == WindowOpener::activity || key == WindowOpener::sync ||
                       key == WindowOpener::settings;
    // Unknown identifiers are ignored without opening anything.
    if (!known) return;
    // The pane is requested before the window is built or shown.
    if (pane) settings_->setRequestedPane(paneFromRawValue(*pane));
    auto& window = makeWindow(key);
    window.show();
    raiseWindow(window);
    window.activateWindow();
}

void PictavoApp::togglePanel(QRect anchor) {
    // Built once on first use and kept; later calls only toggle it.
    if (!panel_) {
        panel_ = std::make_unique<MenuBarPanel>(environment());
        panel_->view()->setTerminateAction([delegate = appDelegate_.get()] { delegate->terminate(); });
    }
    // Beside the tray icon when the desktop tells where it is, else at the pointer.
    if (!anchor.isValid() && tray_) anchor = tray_->geometry();
    // A 1x1 rectangle at the pointer when neither a caller anchor nor a valid tray geometry
    // exists.
    if (!anchor.isValid()) anchor = QRect(QCursor::pos(), QSize(1, 1));
    panel_->toggle(anchor);
}

void PictavoApp::addPanelButton(QWidget& activityFrame) {
    // Without a tray the panel opens from here, below this button.
    auto* bar = new QHBoxLayout();
    bar->setContentsMargins(8, 6, 8, 0);
    auto* button = new QToolButton(&activityFrame);
    button->setObjectName(QStringLiteral("panelButton"));
    button->setText(QStringLiteral("Pictavo"));
    button->setIcon(menu_->glyph());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Anchors the panel to the button's on-screen rectangle, so it opens against the button.
    connect(button, &QToolButton::clicked, this, [this, button] {
        togglePanel(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    });
    // The button is the context object, so this connection ends when the button is destroyed.
    connect(menu_.get(), &MenuBarModel::changed, button, [this, button] { button->setIcon(menu_->glyph()); });
    bar->addWidget(button);
    bar->addStretch();
    // Relies on makeWindow having given the frame a QVBoxLayout before this is called.
    static_cast<QVBoxLayout*>(activityFrame.layout())->addLayout(bar);
}

}  // namespace tavo
