// The application entry built whole in the test home: the order of start-up,
// the launch handling with its window arguments, the delegate's hooks and the
// tray label's once-per-process launch.

// First: the log capture declares a function named like a Qt keyword.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/PictavoApp.hpp"

#include "Pictavo/Models/MenuBarModel.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Views/MenuBarPanel.hpp"
#include "Pictavo/Models/PermissionsModel.hpp"
#include "Pictavo/PlatformNotificationCenter.hpp"
#include "Pictavo/StatusItemLabel.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "Platform/Keychain/InMemorySecItemStore.hpp"
#include "Platform/PhotoLibrary/PhotoLibraryPrompt.hpp"
#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"
#include "tests/support/TestValues.hpp"

#include <QLineEdit>
#include <QToolButton>
#include <QListWidget>
#include <QWidget>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::processEventsUntil;

// Answers every authorization call at once as allowed, writes each added notification to the
// journal, and keeps the activation handler so a test can simulate a tap.
class RecordingCenter final : public NotificationCenter {
public:
    std::vector<std::string>* journal = nullptr;
    std::function<void(std::string)> handler;

    void authorizationStatus(std::function<void(int)> done) override { done(authorized); }
    void requestAuthorization(std::function<void(bool, std::optional<std::string>)> done) override { done(true, {}); }
    void add(const Request& request, std::function<void(std::optional<std::string>)> done) override {
        // Only the first five characters of the identifier are logged; an identifier starting
        // "test-" logs "notification test-", as the window-arguments test expects.
        if (journal) journal->push_back("notification " + request.identifier.substr(0, 5));
        done(std::nullopt);
    }
    void setActivationHandler(std::function<void(std::string)> h) override { handler = std::move(h); }
};

// Refuses every photo-library question and counts declineAll() calls; the counter is atomic and
// read with load() in the quit test.
class RefusingLibraryPrompt final : public PhotoLibraryPrompt {
public:
    bool askForAccess(PhotoAccessLevel) override { return false; }
    bool confirmDeletion(std::size_t) override { return false; }
    void declineAll() override { ++declines; }
    std::atomic<int> declines{0};
};

TEST(PictavoAppRulesTest, TheProbedHostIsTheFirstCamerasNetworkHostOnly) {
    auto configured = [](std::optional<CameraEndpoint> endpoint) {
        // The random MAC suffix lies between 10 and 99; the loop below replaces the hardware ID
        // anyway, giving cameras 0 and 1 the distinct addresses ending 50 and 51.
        auto configuration = testing::makeCameraConfiguration("Cam", "00:11:22:33:44:" + std::to_string(rand() % 90 + 10));
        configuration.lastKnownEndpoint = std::move(endpoint);
        return ConfiguredCamera{configuration, {}, Date{}};
    };
    struct Case {
        const char* name;
        std::vector<std::optional<CameraEndpoint>> endpoints;
        std::optional<std::string> host;
    };
    // Only the first camera counts: a network endpoint gives its host without the port, while an
    // unknown or USB first endpoint gives nothing even when a later camera has a host.
    const std::vector<Case> cases = {
        {"no camera", {}, std::nullopt},
        {"network, port ignored", {CameraEndpoint::network("10.0.0.7", 2222)}, "10.0.0.7"},
        {"first unknown, second known", {std::nullopt, CameraEndpoint::network("10.0.0.8")}, std::nullopt},
        {"first on USB", {CameraEndpoint::usb("SER1"), CameraEndpoint::network("10.0.0.8")}, std::nullopt},
    };
    for (const auto& c : cases) {
        // A fresh store per case, with no file path and in-memory credentials, so cases never see
        // each other's cameras.
        CameraStore store(std::nullopt, std::make_shared<InMemoryCredentialStore>());
        for (std::size_t i = 0; i < c.endpoints.size(); ++i) {
            auto camera = configured(c.endpoints[i]);
            camera.configuration.identity.hardwareID =
                HardwareIdentifier::macAddress(*MACAddress::parse("00:11:22:33:44:5" + std::to_string(i)));
            store.add(camera);
        }
        EXPECT_EQ(PictavoApp::probeHost(store), c.host) << c.name;
    }
}

TEST(PictavoAppRulesTest, WelcomeOpensForANewUserOrWhenAskedFor) {
    struct Case {
        std::size_t cameras;
        bool dismissed;
        std::vector<std::string> arguments;
        bool opens;
    };
    // Welcome opens with no cameras and no dismissal, or when an argument equals "--show-welcome"
    // exactly, wherever it stands, even first. "--show-welcome=yes" does not count.
    const std::vector<Case> cases = {
        {0, false, {"pictavo"}, true},
        {0, true, {"pictavo"}, false},
        {2, false, {"pictavo"}, false},
        {2, true, {"pictavo", "--show-welcome"}, true},
        {0, true, {"pictavo", "--show-welcome=yes"}, false},
        {0, true, {"--show-welcome"}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PictavoApp::shouldOpenWelcome(c.cameras, c.dismissed, c.arguments), c.opens)
            << c.cameras << " " << c.dismissed << " " << ::testing::PrintToString(c.arguments);
    }
}

class PictavoAppTest : public ::testing::Test {
protected:
    // Clears the once-per-process launch flag and the application-support folder, so no state from
    // earlier tests, such as cameras.json, is loaded.
    void SetUp() override {
        StatusItemLabel::resetForTesting();
        std::error_code ignored;
        fs::remove_all(ApplicationFolders::applicationSupport(), ignored);
        defaults = std::make_shared<UserDefaults>(testing::testHome() / ("app-" + UUID::random().uuidString() + ".json"));
        // Notifications added through the centre are journalled next to the window and terminate
        // entries.
        center->journal = &journal;
    }

    // A member so the quit test can read how often it declined.
    std::shared_ptr<RefusingLibraryPrompt> prompt = std::make_shared<RefusingLibraryPrompt>();

    // Builds the app with platform effects turned into no-ops or journal entries: each window
    // opening appends "window <id>" and each terminate reply appends "terminate". Tray and updater
    // are left out.
    std::unique_ptr<PictavoApp> build(std::vector<std::string> arguments) {
        PictavoAppSeams seams;
        seams.services.defaults = defaults;
        seams.services.keychain = std::make_shared<InMemorySecItemStore>();
        seams.services.photoPrompt = prompt;
        seams.services.sleepWake = std::make_shared<SleepWakeCentre>();
        seams.services.lanAvailability = [] { return AsyncStream<bool>::makeStream().first; };
        seams.delegate.setActivationPolicy = [](ActivationPolicy) {};
        seams.delegate.activateIgnoringOtherApps = [] {};
        seams.delegate.replyToTerminate = [this] { journal.push_back("terminate"); };
        seams.defaults = defaults;
        seams.notifications = center;
        seams.openWindow = [this](const std::string& id) { journal.push_back("window " + id); };
        seams.withoutTray = true;
        seams.withoutUpdater = true;
        return std::make_unique<PictavoApp>(std::move(arguments), std::move(seams));
    }

    // Adds the camera straight into the engine's store, bypassing any window.
    void addCamera(PictavoApp& app, const std::string& name, const std::string& mac) {
        app.services().engine().store()->add(ConfiguredCamera{testing::makeCameraConfiguration(name, mac), {}, Date{}});
    }

    LogCapture log;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<RecordingCenter> center = std::make_shared<RecordingCenter>();
    std::vector<std::string> journal;
};

TEST_F(PictavoAppTest, ACleanStartLogsNoStartupNoteAndTheFirstShowingLaunchesOnce) {
    auto app = build({"pictavo"});
    // A start with an empty support folder has nothing to report, so no "Startup: " line may
    // appear.
    for (const auto& line : log.entries("app")) EXPECT_FALSE(line.message.starts_with("Startup: ")) << line;

    bool launched = false;
    // Shown twice; the label must launch only on the first showing, as the count of launch lines
    // below checks.
    app->statusItem().show(QIcon());
    app->statusItem().show(QIcon());
    EXPECT_TRUE(StatusItemLabel::hasLaunched());
    // Waits for the launch work to log its arguments, which happens off the showing call.
    ASSERT_TRUE(processEventsUntil([&] { return log.contains("app", "INFO", "Arguments: "); }));
    launched = true;
    testing::drainEvents();
    EXPECT_TRUE(launched);

    std::size_t launches = 0;
    for (const auto& line : log.entries("app", "NOTICE")) launches += line.message.starts_with("Launch: Pictavo ");
    EXPECT_EQ(launches, 1u) << log.dump("app");
    // No cameras and no dismissal, so Welcome is the only window the launch opens.
    EXPECT_EQ(journal, (std::vector<std::string>{"window onboarding"}));
    EXPECT_TRUE(log.contains("app", "INFO", "Opening Welcome: 0 camera(s) set up"));
    EXPECT_TRUE(processEventsUntil([&] { return app->services().engine().isEnabled(); }))
        << "the saved switch is on when never saved";
    // Tears the app down before the fixture's defaults and journal go away.
    app->appDelegate().onTerminate();
}

TEST_F(PictavoAppTest, StartupNotesAreLoggedOneLineEach) {
    fs::create_directories(ApplicationFolders::applicationSupport());
    // An unreadable cameras.json should surface as exactly one startup note.
    std::ofstream(ApplicationFolders::applicationSupport() / "cameras.json") << "garbage";
    auto app = build({"pictavo"});
    const auto notes = app->services().startupNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(log.contains("app", "NOTICE", "Startup: " + notes[0]));
}

TEST_F(PictavoAppTest, WindowArgumentsOpenWelcomeFirstThenActivityThenTheTestNotification) {
    auto app = build({"pictavo", "--show-activity", "--test-notification", "--show-welcome", "--auto-connect"});
    addCamera(*app, "One", "00:11:22:33:44:01");
    addCamera(*app, "Two", "00:11:22:33:44:02");
    bool done = false;
    app->start();
    StatusItemLabel::resetForTesting();  // launch() is driven by hand below
    // Cleared so only what this manual launch opens is compared.
    journal.clear();
    app->launch([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));

    // The order is fixed by the app, not by the arguments: Welcome, then Activity, then the test
    // notification.
    ASSERT_GE(journal.size(), 3u);
    EXPECT_EQ(journal[0], "window onboarding");
    EXPECT_EQ(journal[1], "window activity");
    EXPECT_EQ(journal[2], "notification test-");
    // Welcome opens despite two cameras because --show-welcome was passed.
    EXPECT_TRUE(log.contains("app", "INFO", "Opening Welcome: 2 camera(s) set up"));
    EXPECT_TRUE(log.contains("app", "INFO", "Opening Activity for --show-activity"));
    EXPECT_TRUE(log.contains("app", "INFO",
                             "Arguments: --show-activity --test-notification --show-welcome --auto-connect"));
    EXPECT_TRUE(log.contains("app", "INFO",
                             "AUTO: launch arguments --show-activity --test-notification --show-welcome --auto-connect"))
        << "the automation runs after the test notification";
    app->appDelegate().onTerminate();
}

TEST_F(PictavoAppTest, ADismissedWelcomeStaysClosedWhileNoCameraIsSetUp) {
    // With the welcome dismissed and no cameras, the launch opens no window at all.
    defaults->set("Pictavo.welcomeDismissed", true);
    auto app = build({"pictavo"});
    bool done = false;
    app->launch([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(journal.empty()) << ::testing::PrintToString(journal);
    app->appDelegate().onTerminate();
}

TEST_F(PictavoAppTest, TheMenusLocalNetworkFlagFollowsThePermissionFromLaunchOn) {
    // A saved refusal, waiting for launch to read it.
    defaults->set("Pictavo.permissions.localNetworkGranted", false);
    defaults->set("Pictavo.welcomeDismissed", true);
    auto app = build({"pictavo"});
    auto& menu = *app->environment().menuBar;
    EXPECT_FALSE(menu.localNetworkDenied()) << "nothing is read before launch";
    bool done = false;
    app->launch([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(menu.localNetworkDenied());

    // A later change of the permission reaches the menu.
    defaults->set("Pictavo.permissions.localNetworkGranted", true);
    // refresh() re-reads the saved answer, and the menu follows the change without another launch.
    app->environment().permissions->refresh();
    EXPECT_FALSE(menu.localNetworkDenied());
    app->appDelegate().onTerminate();
}

TEST_F(PictavoAppTest, ANotificationTapBeforeTheTrayIsShownOpensNothingButAfterwardsOpensActivity) {
    auto app = build({"pictavo"});
    // The handler was registered while the app was built, so a tap can arrive before start() has
    // registered a window opener.
    center->handler("run-1");
    ASSERT_TRUE(processEventsUntil([&] {
        return log.contains("app", "WARNING", "Asked to open window \"activity\" before the opener was registered");
    }));
    EXPECT_TRUE(journal.empty());

    app->start();
    // After start() a tap opens Activity, here with an empty identifier.
    center->handler("");
    ASSERT_TRUE(processEventsUntil([&] {
        return std::find(journal.begin(), journal.end(), "window activity") != journal.end();
    }));
    EXPECT_TRUE(log.contains("app", "INFO", "Notification tapped; opening Activity"));
    app->appDelegate().onTerminate();
}

TEST_F(PictavoAppTest, QuitTearsTheEngineDownThroughTheHook) {
    auto app = build({"pictavo"});
    app->services().engine().setEnabled(true);
    // Terminating goes through the delegate's hook, which ends with the replyToTerminate seam
    // appending "terminate".
    app->appDelegate().terminate();
    ASSERT_TRUE(processEventsUntil([&] { return !journal.empty() && journal.back() == "terminate"; }));
    EXPECT_FALSE(app->services().engine().isEnabled());
    EXPECT_TRUE(app->appDelegate().isTerminating());
    // A photo-library question still open would otherwise hold the import and its thread.
    EXPECT_EQ(prompt->declines.load(), 1);
    EXPECT_FALSE(app->services().engine().leftWorkRunning());
}

// No openWindow seam here, so the opener creates real widgets that window(id) can look up.
TEST_F(PictavoAppTest, TheRealWindowsOpenByIdentifierAndStayAcrossClosing) {
    PictavoAppSeams seams;
    seams.services.defaults = defaults;
    seams.services.keychain = std::make_shared<InMemorySecItemStore>();
    seams.services.photoPrompt = std::make_shared<RefusingLibraryPrompt>();
    seams.services.sleepWake = std::make_shared<SleepWakeCentre>();
    seams.services.lanAvailability = [] { return AsyncStream<bool>::makeStream().first; };
    seams.delegate.setActivationPolicy = [](ActivationPolicy) {};
    seams.delegate.activateIgnoringOtherApps = [] {};
    seams.defaults = defaults;
    seams.notifications = center;
    seams.withoutTray = true;
    seams.withoutUpdater = true;
    PictavoApp app({"pictavo"}, std::move(seams));
    app.start();
    testing::drainEvents();

    app.windowOpener().open(WindowOpener::activity);
    auto* activity = app.window("activity");
    ASSERT_NE(activity, nullptr);
    EXPECT_TRUE(activity->isVisible());
    EXPECT_EQ(activity->windowTitle(), "Activity");
    EXPECT_EQ(activity->size(), QSize(820, 500));
    testing::drainEvents();
    testing::saveScreenshot(*activity, "shell-activity-window");

    app.windowOpener().open(WindowOpener::sync);
    auto* sync = app.window("sync");
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->windowTitle(), "Sync");
    testing::drainEvents();
    testing::saveScreenshot(*sync, "shell-sync-window");

    activity->close();
    app.windowOpener().open(WindowOpener::activity);
    // Closing only hides the window; opening it again shows the same object.
    EXPECT_EQ(app.window("activity"), activity) << "a window opened again is the same window";
    EXPECT_TRUE(activity->isVisible());

    app.windowOpener().openSettings(WindowOpener::camerasPane);
    auto* settings = app.window("settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->windowTitle(), "Cameras") << "the shown window is titled after its section";
    testing::drainEvents();
    testing::saveScreenshot(*settings, "shell-settings-window");

    // An unknown identifier creates nothing.
    app.windowOpener().open("no-such-window");
    EXPECT_EQ(app.window("no-such-window"), nullptr);
    // Closes every window that exists before terminating.
    for (const char* id : {"activity", "sync", "onboarding", "settings"}) {
        if (auto* w = app.window(id)) w->close();
    }
    app.appDelegate().onTerminate();
}

// A desktop without a system tray: Activity opens at launch and holds the
// button that opens the panel; a later start brings Activity back.
TEST_F(PictavoAppTest, WithoutASystemTrayActivityOpensAtLaunchAndHoldsThePanel) {
    PictavoAppSeams seams;
    seams.services.defaults = defaults;
    seams.services.keychain = std::make_shared<InMemorySecItemStore>();
    seams.services.photoPrompt = std::make_shared<RefusingLibraryPrompt>();
    seams.services.sleepWake = std::make_shared<SleepWakeCentre>();
    seams.services.lanAvailability = [] { return AsyncStream<bool>::makeStream().first; };
    seams.delegate.setActivationPolicy = [](ActivationPolicy) {};
    seams.delegate.activateIgnoringOtherApps = [] {};
    seams.defaults = defaults;
    seams.notifications = center;
    seams.withoutTray = true;
    seams.withoutUpdater = true;
    // Reports a desktop without a system tray, which makes start() open Activity by itself.
    seams.systemTrayAvailable = [] { return false; };
    defaults->set("Pictavo.welcomeDismissed", true);
    PictavoApp app({"pictavo"}, std::move(seams));
    app.start();
    ASSERT_TRUE(processEventsUntil([&] { return app.window("activity") && app.window("activity")->isVisible(); }));
    EXPECT_TRUE(log.contains("app", "NOTICE", "No system tray on this desktop; opening Activity, which holds the menu"));

    auto* activity = app.window("activity");
    auto* button = activity->findChild<QToolButton*>("panelButton");
    ASSERT_NE(button, nullptr) << "the panel must be reachable from Activity";
    testing::drainEvents();
    testing::saveScreenshot(*activity, "shell-activity-without-tray");
    // The panel is created on first use; the button must bring it up.
    button->click();
    ASSERT_NE(app.panel(), nullptr);
    EXPECT_TRUE(processEventsUntil([&] { return app.panel()->isVisible(); }));
    app.panel()->hide();

    // Closed, then the program is started again: Activity comes back.
    activity->close();
    // A second start of the program shows the same Activity widget again.
    app.launchedAgain({"pictavo"});
    EXPECT_TRUE(activity->isVisible());
    EXPECT_TRUE(log.contains("app", "NOTICE", "Started again with arguments: "));
    app.appDelegate().onTerminate();
}

TEST_F(PictavoAppTest, AStartHandedOverOpensTheWindowsItAsksForOrBringsOursForward) {
    auto app = build({"pictavo"});
    app->start();
    testing::drainEvents();
    journal.clear();

    app->launchedAgain({"pictavo", "--show-welcome", "--show-activity"});
    // A handed-over start with window arguments opens them in the app's order, Welcome before
    // Activity.
    EXPECT_EQ(journal, (std::vector<std::string>{"window onboarding", "window activity"}));

    // No window asked for and none open: Activity, as a click on the Dock icon would.
    journal.clear();
    // The openWindow seam only journals and creates no widget, so no window is open and Activity
    // is brought forward.
    app->launchedAgain({"pictavo"});
    EXPECT_EQ(journal, (std::vector<std::string>{"window activity"}));
    app->appDelegate().onTerminate();
}

TEST_F(PictavoAppTest, SettingsFollowsItsSectionInTheTitleAndReopensAtGeneralOrAtTheCameraAskedFor) {
    PictavoAppSeams seams;
    seams.services.defaults = defaults;
    seams.services.keychain = std::make_shared<InMemorySecItemStore>();
    seams.services.photoPrompt = std::make_shared<RefusingLibraryPrompt>();
    seams.services.sleepWake = std::make_shared<SleepWakeCentre>();
    seams.services.lanAvailability = [] { return AsyncStream<bool>::makeStream().first; };
    seams.delegate.setActivationPolicy = [](ActivationPolicy) {};
    seams.delegate.activateIgnoringOtherApps = [] {};
    seams.defaults = defaults;
    seams.notifications = center;
    seams.withoutTray = true;
    seams.withoutUpdater = true;
    PictavoApp app({"pictavo"}, std::move(seams));
    addCamera(app, "Garden", "00:11:22:33:44:01");
    addCamera(app, "Studio", "00:11:22:33:44:02");
    app.start();
    testing::drainEvents();

    app.windowOpener().openSettings(WindowOpener::loggingPane);
    auto* settings = app.window("settings");
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->windowTitle(), "Logging");
    auto* sidebar = settings->findChild<QListWidget*>("sidebar");
    ASSERT_NE(sidebar, nullptr);
    // Row 2 of the sidebar is Destination, as the title check below shows.
    sidebar->setCurrentRow(2);
    testing::drainEvents();
    EXPECT_EQ(settings->windowTitle(), "Destination") << "a section chosen in the sidebar names the window too";

    // Closing hides the window; the next opening starts at General again.
    settings->close();
    app.windowOpener().openSettings();
    testing::drainEvents();
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->windowTitle(), "General");
    // The section chosen before closing is forgotten; reopening starts at row 0, General.
    EXPECT_EQ(sidebar->currentRow(), 0);

    // "Camera Settings…" of a past run: the Cameras section at that camera's form,
    // whichever section was shown last.
    sidebar->setCurrentRow(4);
    settings->close();
    auto& model = *app.environment().settings;
    // The settings model picks up the store's cameras asynchronously, so the test waits until both
    // are listed.
    ASSERT_TRUE(processEventsUntil([&] { return model.cameras().size() == 2; }));
    const auto studio = std::find_if(model.cameras().begin(), model.cameras().end(), [](const ConfiguredCamera& c) {
                            return c.configuration.displayName == "Studio";
                        })->id();
    // Asks for the Cameras section at Studio's form, which the next opening of Settings must
    // honour.
    model.showCameras(studio);
    app.windowOpener().openSettings();
    testing::drainEvents();
    EXPECT_EQ(settings->windowTitle(), "Cameras");
    auto* name = settings->findChild<QLineEdit*>("nameField");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->isVisibleTo(settings));
    // The form shows the camera that was asked for, not the first one in the list.
    EXPECT_EQ(name->text(), "Studio");
    settings->close();
    for (const char* id : {"activity", "sync", "onboarding", "settings"}) {
        if (auto* w = app.window(id)) w->close();
    }
    app.appDelegate().onTerminate();
}

}  // namespace
}  // namespace tavo
