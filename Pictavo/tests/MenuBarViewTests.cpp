// First: the log capture declares a function named like a Qt keyword.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/Models/ActivityModel.hpp"
#include "Pictavo/Models/MenuBarModel.hpp"
#include "Pictavo/Models/PermissionsModel.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Models/SyncFlowModel.hpp"
#include "Pictavo/Views/AppSymbols.hpp"
#include "Pictavo/Views/BatteryBadge.hpp"
#include "Pictavo/Views/CameraRowView.hpp"
#include "Pictavo/Views/MenuBarPalette.hpp"
#include "Pictavo/Views/MenuBarPanel.hpp"
#include "Pictavo/Views/MenuBarView.hpp"
#include "Pictavo/Views/MenuToolbarButton.hpp"
#include "Pictavo/Views/PanelWindowReader.hpp"
#include "Pictavo/WindowOpener.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "Pictavo/tests/MenuBarTestSupport.hpp"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QImage>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace tavo {
namespace {

using testing::drainEvents;
using testing::EngineFixture;
using testing::processEventsUntil;
using testing::saveScreenshot;

// Turns a whole number of seconds after the 1970 epoch into a Date, so momentAt(1) gives a fixed
// moment for a job's creation time that does not depend on the clock.
Date momentAt(std::int64_t seconds) { return dateFromSecondsSince1970(static_cast<double>(seconds)); }

// Builds a presence with the given state and a network endpoint by default, while std::nullopt
// leaves the endpoint empty, as for the unseen camera. The last-seen time is fixed at 26 hours
// before now.
CameraPresence presence(PresenceState state, std::optional<CameraEndpoint> endpoint = CameraEndpoint::network("192.0.2.10", 22)) {
    CameraPresence p;
    p.state = state;
    p.endpoint = std::move(endpoint);
    p.lastSeenAt = systemNow() - std::chrono::hours(26);
    return p;
}

// The battery carries only the percent and the power flag, with the other three fields empty or
// false, read at the present moment; battery(9, true) gives the drone's low reading on power.
CameraStatus battery(std::optional<std::int64_t> percent, bool power = false) {
    CameraStatus status;
    status.battery = CameraStatus::Battery{percent, std::nullopt, std::nullopt, power, false};
    status.readAt = systemNow();
    return status;
}

// The panel over a real engine and real models, in a popup that is shown.
class MenuBarViewTest : public ::testing::Test {
protected:
    // Each test gets its own defaults file, named with a random UUID under the test home, so saved
    // panel settings never carry over between tests. The opener's first callback counts
    // activations, and its action records the id of every window asked for.
    void SetUp() override {
        defaults = std::make_shared<UserDefaults>(testing::testHome() / ("panel-" + UUID::random().uuidString() + ".json"));
        opener = std::make_unique<WindowOpener>([this] { ++activations; });
        opener->setAction([this](const std::string& id) { opened.push_back(id); });
    }

    // Cameras are registered first, each with its own MAC address, so the models are made over a
    // store that already holds them and rows exist as soon as build returns, which idOf relies on.
    // The panel is shown last, and the helper waits until the view reports the panel as its
    // window.
    void build(const std::vector<std::string>& cameras) {
        for (const auto& name : cameras) sources.push_back(testing::registerDistinctCamera(fixture, name));
        menuBar = std::make_unique<MenuBarModel>(*fixture.engine, defaults);
        flow = std::make_unique<SyncFlowModel>(*fixture.engine);
        activity = std::make_unique<ActivityModel>(*fixture.engine, fixture.history);
        settings = std::make_unique<SettingsModel>(*fixture.engine);
        PermissionsModel::Options options;
        options.defaults = defaults;
        // Scripted permissions: every Local Network check is counted in networkChecks and always
        // answers denied, so a refused network can be produced on demand.
        options.gateway = [] { return std::optional<std::string>("192.0.2.1"); };
        options.check = [this](const std::optional<std::string>&, std::uint16_t, auto, auto) {
            ++networkChecks;
            return LocalNetworkAccessState::denied();
        };
        permissions = std::make_unique<PermissionsModel>([] { return std::optional<std::string>(); }, options);
        ViewEnvironment env;
        env.permissions = permissions.get();
        env.menuBar = menuBar.get();
        env.syncFlow = flow.get();
        env.activity = activity.get();
        env.settings = settings.get();
        env.windowOpener = opener.get();
        panel = std::make_unique<MenuBarPanel>(env);
        // Quitting only bumps a counter, which the quit test reads.
        panel->view()->setTerminateAction([this] { ++terminations; });
        panel->show();
        ASSERT_TRUE(processEventsUntil([&] { return panel->view()->panelWindow() == panel.get(); }));
    }

    // Turns the engine on directly, then waits for the model, which learns of it through processed
    // events, and drains the rest so every view has caught up.
    void switchOn() {
        fixture.engine->setEnabled(true);
        ASSERT_TRUE(processEventsUntil([&] { return menuBar->isEnabled(); }));
        drainEvents();
    }

    // Row i in the model's order; at() throws past the end. The screenshot test takes this order
    // to be the order of the names given to build.
    UUID idOf(std::size_t i) const { return menuBar->rows().at(i).id; }

    // Finds a descendant of the panel by object name; the result is nullptr when none exists or it
    // is not a W.
    template <class W>
    W* child(const char* name) const {
        return panel->findChild<W*>(QString::fromLatin1(name));
    }

    // Only rows visible within the panel count, so while the engine is off this comes back empty.
    std::vector<CameraRowView*> rows() const {
        std::vector<CameraRowView*> result;
        for (auto* row : panel->findChildren<CameraRowView*>()) {
            if (row->isVisibleTo(panel.get())) result.push_back(row);
        }
        return result;
    }

    CameraRowView* rowNamed(const std::string& name) const {
        for (auto* row : rows()) {
            if (row->state().name == name) return row;
        }
        return nullptr;
    }

    // Stops the helper on a missing widget instead of clicking null; QTest clicks at the widget's
    // centre by default.
    void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    // The menu-bar lines logged by one operation.
    std::vector<testing::LogEntry> linesOf(const std::string& function) {
        // The function field must match exactly, so callers pass names such as "checkNow()" with
        // the parentheses.
        std::vector<testing::LogEntry> lines;
        for (auto& e : logs.entries("menubar")) {
            if (e.function == function) lines.push_back(e);
        }
        return lines;
    }

    // Declared first, so the capture is built before and destroyed after the fixture and every
    // model, and it sees all of their lines.
    testing::LogCapture logs;
    // The models hold *fixture.engine, so the fixture is declared before them and outlives them.
    EngineFixture fixture;
    std::shared_ptr<UserDefaults> defaults;
    std::vector<std::shared_ptr<testing::FakeCameraSource>> sources;
    std::unique_ptr<WindowOpener> opener;
    std::vector<std::string> opened;
    int activations = 0;
    int terminations = 0;
    std::unique_ptr<MenuBarModel> menuBar;
    std::unique_ptr<SyncFlowModel> flow;
    std::unique_ptr<ActivityModel> activity;
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<PermissionsModel> permissions;
    std::atomic<int> networkChecks{0};
    // Declared last, so the panel is destroyed before the models and environment it reads.
    std::unique_ptr<MenuBarPanel> panel;
};

// Five cameras are driven into different states by feeding events straight into the menu-bar model
// rather than through the engine. Studio is ready at 82% with a good sync of 1500 imports, and
// Field Kit is mid-sync at 14 of 40. Backup Body is only on the network, Travel Cam is unseen
// after a failed sync, and Drone is on USB at 9% on power.
TEST_F(MenuBarViewTest, ScreenshotOfSeveralCameraStatesAndBatteryLevels) {
    build({"Studio A7", "Field Kit", "Backup Body", "Travel Cam", "Drone"});
    switchOn();
    const UUID studio = idOf(0), field = idOf(1), backup = idOf(2), travel = idOf(3), drone = idOf(4);
    menuBar->handle(EngineEvent::presence(studio, presence(PresenceState::ready), true));
    menuBar->handle(EngineEvent::cameraStatus(studio, battery(82)));
    // The last good sync began three hours ago and finished two hours ago.
    SyncSummary lastGood(systemNow() - std::chrono::hours(3));
    lastGood.finishedAt = systemNow() - std::chrono::hours(2);
    lastGood.imported = 1500;
    menuBar->handle(EngineEvent::syncFinished(studio, lastGood));

    menuBar->handle(EngineEvent::presence(field, presence(PresenceState::ready), true));
    menuBar->handle(EngineEvent::cameraStatus(field, battery(34)));
    // The progress events come under a job for Field Kit, so they land on its row and turn its
    // button into Cancel.
    menuBar->handle(EngineEvent::syncStarted(field));
    const auto job = SyncJob::make(field, SyncJob::Kind::sync, momentAt(1));
    const auto day = testing::makeDayGroup(DayKey{2026, 12, 1}, 40);
    menuBar->handle(EngineEvent::jobProgress(job, ImportEvent::downloading(testing::makeAsset("DSC04417.ARW", day), std::nullopt)));
    menuBar->handle(EngineEvent::jobProgress(job, ImportEvent::overallProgress(14, 40, 3)));

    menuBar->handle(EngineEvent::presence(backup, presence(PresenceState::onNetwork), true));
    menuBar->handle(EngineEvent::presence(travel, presence(PresenceState::notSeen, std::nullopt), true));
    SyncSummary failed(systemNow());
    failed.error = "The camera closed the connection while sending DSC00012.JPG.";
    menuBar->handle(EngineEvent::syncFinished(travel, failed));
    menuBar->handle(EngineEvent::presence(drone, presence(PresenceState::ready, CameraEndpoint::usb("D-4711")), true));
    menuBar->handle(EngineEvent::cameraStatus(drone, battery(9, true)));
    drainEvents();

    // Field Kit is the only camera syncing, so the status line names it; Travel Cam has no battery
    // reading, so its badge is hidden.
    ASSERT_EQ(rows().size(), 5u);
    EXPECT_EQ(rowNamed("Field Kit")->findChild<QPushButton*>("rowButton")->text(), "Cancel");
    EXPECT_TRUE(rowNamed("Field Kit")->findChild<QWidget*>("rowProgress")->isVisibleTo(panel.get()));
    EXPECT_EQ(rowNamed("Backup Body")->findChild<QLabel*>("rowStatus")->text(), "On the network, PC Remote is off");
    EXPECT_FALSE(rowNamed("Backup Body")->findChild<QPushButton*>("rowButton")->isEnabled());
    EXPECT_FALSE(rowNamed("Travel Cam")->findChild<BatteryBadge*>()->isVisibleTo(panel.get()));
    EXPECT_EQ(rowNamed("Drone")->findChild<BatteryBadge*>()->state().shortText, "9%");
    EXPECT_EQ(child<QLabel>("statusLine")->text(), "Syncing Field Kit\u2026");
    saveScreenshot(*panel, "menubar-panel-cameras");
}

// Without switchOn the engine stays off, and the off notice wins over the refused network. There
// is no add button, no network notice and no rows, and the check button is disabled with its own
// tooltip. Settings, sync, activity and quit stay usable.
TEST_F(MenuBarViewTest, EngineOffShowsOnlyItsNoticeEvenWhenTheNetworkIsRefused) {
    build({"Studio"});
    menuBar->setLocalNetworkDenied(true);
    drainEvents();
    EXPECT_EQ(child<QLabel>("noticeMessage")->text(), "Pictavo is off. Cameras aren't watched and nothing connects to them.");
    EXPECT_FALSE(child<QWidget>("addCameraButton")->isVisibleTo(panel.get()));
    EXPECT_FALSE(child<QWidget>("localNetworkNotice")->isVisibleTo(panel.get()));
    EXPECT_TRUE(rows().empty());
    EXPECT_FALSE(child<QCheckBox>("engineSwitch")->isChecked());
    EXPECT_EQ(child<QLabel>("statusLine")->text(), "Off");
    auto* check = child<QWidget>("checkButton");
    EXPECT_FALSE(check->isEnabled());
    EXPECT_EQ(check->toolTip(), "Turn on Pictavo to check camera availability");
    for (const char* name : {"settingsButton", "syncWindowButton", "activityButton", "quitButton"}) {
        EXPECT_TRUE(child<QWidget>(name)->isEnabled()) << name;
    }
    saveScreenshot(*panel, "menubar-panel-off");
}

// With no cameras, only the add notice shows and the check button stays disabled. Its button asks
// Settings for the cameras pane, opens the settings window, activates once and then hides the
// panel.
TEST_F(MenuBarViewTest, NoCameraShowsTheAddNoticeWhoseButtonAsksForTheCamerasPane) {
    build({});
    switchOn();
    menuBar->setLocalNetworkDenied(true);
    drainEvents();
    EXPECT_EQ(child<QLabel>("noticeMessage")->text(), "No cameras set up yet.");
    EXPECT_FALSE(child<QWidget>("localNetworkNotice")->isVisibleTo(panel.get()));
    EXPECT_EQ(child<QWidget>("checkButton")->toolTip(), "Add a camera in Settings to check its availability");
    EXPECT_FALSE(child<QWidget>("checkButton")->isEnabled());
    saveScreenshot(*panel, "menubar-panel-no-cameras");

    click(child<QPushButton>("addCameraButton"));
    EXPECT_EQ(settings->requestedPane(), SettingsModel::Pane::cameras);
    EXPECT_EQ(opened, std::vector<std::string>{"settings"});
    EXPECT_EQ(activations, 1);
    // The panel hides after the click returns, so the test waits for it.
    ASSERT_TRUE(processEventsUntil([&] { return !panel->isVisible(); }));
}

// Each toolbar icon, rendered at 20 by 20, must match pixel for pixel the named symbol drawn in
// the primary menu-bar colour. Its ink must also span at least 14 of the 20 pixels in one
// direction.
TEST_F(MenuBarViewTest, ToolbarSymbolsAreThePanelsOwnAndFillTheirSpace) {
    build({"Studio"});
    const struct {
        const char* button;
        const char* symbol;
    } cases[] = {{"settingsButton", "gearshape"},
                 {"checkButton", "magnifyingglass"},
                 {"syncWindowButton", "macwindow"},
                 {"activityButton", "list.bullet.rectangle"}};
    for (const auto& c : cases) {
        auto* button = child<QToolButton>(c.button);
        ASSERT_NE(button, nullptr) << c.button;
        const QImage shown = button->icon().pixmap(20, 20).toImage();
        // The icon is made in the active colours; a disabled button fades it itself.
        QPalette active = button->palette();
        // The engine is off here, so the check button is disabled; reading the Active group keeps
        // the comparison on the colour the icon is drawn in.
        active.setCurrentColorGroup(QPalette::Active);
        const QColor primary = menuBarColour(MenuBarColor::primary, active);
        EXPECT_EQ(shown, appSymbol(c.symbol, primary).pixmap(20, 20).toImage()) << c.button;
        // A pixel counts as ink when its alpha is above 96 of 255.
        const QRect ink = testing::inkBounds(shown, [](const QColor& pixel) { return pixel.alpha() > 96; });
        EXPECT_GE(std::max(ink.width(), ink.height()), 14) << c.button << ": a glyph, not a speck";
    }
}

// With two cameras and a refused network, the top of the notice in panel coordinates must lie
// above the first row's. The notice carries no push button, and the check button keeps its
// ordinary tooltip.
TEST_F(MenuBarViewTest, RefusedNetworkNoticeStandsAboveTheRows) {
    build({"Studio", "Field"});
    switchOn();
    menuBar->setLocalNetworkDenied(true);
    drainEvents();
    auto* notice = child<QWidget>("localNetworkNotice");
    ASSERT_TRUE(notice->isVisibleTo(panel.get()));
    ASSERT_EQ(rows().size(), 2u);
    EXPECT_LT(notice->mapTo(panel.get(), QPoint(0, 0)).y(), rows().front()->mapTo(panel.get(), QPoint(0, 0)).y());
    EXPECT_TRUE(notice->findChildren<QPushButton*>().empty());
    EXPECT_EQ(child<QWidget>("checkButton")->toolTip(), "Check whether your configured cameras are available now");
    saveScreenshot(*panel, "menubar-panel-network-refused");
}

// The switch mirrors the engine, not the click. It stays unchecked until the engine reports being
// on, and a second click turns both off.
TEST_F(MenuBarViewTest, EngineSwitchAsksTheModelAndShowsWhatTheEngineReports) {
    build({"Studio"});
    auto* engineSwitch = child<QCheckBox>("engineSwitch");
    click(engineSwitch);
    EXPECT_FALSE(engineSwitch->isChecked());  // not before the engine says so
    ASSERT_TRUE(processEventsUntil([&] { return engineSwitch->isChecked(); }));
    EXPECT_TRUE(fixture.engine->isEnabled());
    click(engineSwitch);
    ASSERT_TRUE(processEventsUntil([&] { return !engineSwitch->isChecked() && !fixture.engine->isEnabled(); }));
}

// A ready camera that has never imported shows Set Up Sync. Clicking it opens the sync window,
// gives the flow a window pass for that camera, hides the panel and leaves no notice.
TEST_F(MenuBarViewTest, SyncOfACameraWithoutFirstImportOpensTheSyncWindowThenBeginsThePass) {
    build({"Studio"});
    switchOn();
    menuBar->handle(EngineEvent::presence(idOf(0), presence(PresenceState::ready), true));
    ASSERT_TRUE(processEventsUntil([&] { return rows().front()->state().button.title == "Set Up Sync\u2026"; }));
    click(rows().front()->findChild<QPushButton*>("rowButton"));
    ASSERT_TRUE(processEventsUntil([&] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{"sync"});
    EXPECT_GE(activations, 1);
    EXPECT_TRUE(flow->hasWindowPass(idOf(0)));
    ASSERT_TRUE(processEventsUntil([&] { return !panel->isVisible(); }));
    EXPECT_EQ(menuBar->notice(), std::nullopt);
}

// The click sends a sync the off engine refuses, so nothing opens, the panel stays up and the
// model's notice appears in the modelNotice label.
TEST_F(MenuBarViewTest, RefusedSyncOpensNothingAndShowsTheNotice) {
    build({"Studio"});
    // The panel believes the engine is on; the engine itself is off and refuses.
    menuBar->handle(EngineEvent::enabledChanged(true));
    menuBar->handle(EngineEvent::presence(idOf(0), presence(PresenceState::ready), true));
    drainEvents();
    click(rows().front()->findChild<QPushButton*>("rowButton"));
    // The refusal arrives asynchronously; draining again afterwards lets the label show it.
    ASSERT_TRUE(processEventsUntil([&] { return menuBar->notice().has_value(); }));
    drainEvents();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(child<QLabel>("modelNotice")->text(), "Pictavo is off");
    EXPECT_TRUE(child<QLabel>("modelNotice")->isVisibleTo(panel.get()));
}

// Studio is syncing and Field's last sync failed. Cancel on Studio opens nothing and keeps the
// panel up. Field's failure line has a tooltip and opens Activity, which hides the panel.
TEST_F(MenuBarViewTest, CancelOnlyCancelsAndTheFailureLineOpensActivity) {
    build({"Studio", "Field"});
    switchOn();
    menuBar->handle(EngineEvent::syncStarted(idOf(0)));
    SyncSummary failed(systemNow());
    failed.error = "The link dropped";
    menuBar->handle(EngineEvent::syncFinished(idOf(1), failed));
    drainEvents();
    click(rowNamed("Studio")->findChild<QPushButton*>("rowButton"));
    // Checked straight after the click without draining, so the line is written while the click is
    // handled.
    EXPECT_TRUE(logs.contains("menubar", "INFO", "User cancelled the sync of Studio from the menu bar"));
    drainEvents();
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(panel->isVisible());

    auto* failure = rowNamed("Field")->findChild<QLabel*>("rowDetail");
    EXPECT_EQ(failure->text(), "Last sync failed: The link dropped");
    EXPECT_EQ(failure->toolTip(), "Open Activity for details");
    click(failure);
    EXPECT_EQ(opened, std::vector<std::string>{"activity"});
    ASSERT_TRUE(processEventsUntil([&] { return !panel->isVisible(); }));
}

// Each window button is tried on a freshly shown panel, since the previous click hid it. The check
// button leaves the panel up and only logs, and quit calls the terminate action once.
TEST_F(MenuBarViewTest, ToolbarButtonsOpenTheirWindowsAndCloseThePanelCheckStaysAndQuitTerminates) {
    build({"Studio"});
    switchOn();
    const struct {
        const char* button;
        std::string window;
    } cases[] = {{"settingsButton", "settings"}, {"syncWindowButton", "sync"}, {"activityButton", "activity"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        panel->show();
        ASSERT_TRUE(processEventsUntil([&] { return panel->view()->panelWindow() != nullptr; }));
        // Cleared each round so the expectation sees only this button's window.
        opened.clear();
        // The hit area is the whole 54 by 44 frame, not only the symbol and title.
        auto* button = child<MenuToolbarButton>(c.button);
        EXPECT_EQ(button->size(), QSize(54, 44));
        // The click at (2, 2) lands in a corner away from the symbol and title, so it proves the
        // whole frame reacts.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(2, 2));
        EXPECT_EQ(opened, std::vector<std::string>{c.window});
        ASSERT_TRUE(processEventsUntil([&] { return !panel->isVisible(); }));
    }

    panel->show();
    ASSERT_TRUE(processEventsUntil([&] { return panel->view()->panelWindow() != nullptr; }));
    opened.clear();
    // Showing the panel with the engine on logs the same check line, so the log is cleared after
    // the show to tie the line to the button.
    logs.clear();
    click(child<QWidget>("checkButton"));
    drainEvents();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(logs.contains("menubar", "DEBUG", "Menu opened: asking presence to check every camera now"));

    click(child<QWidget>("quitButton"));
    EXPECT_EQ(terminations, 1);
}

// Re-showing the panel is what asks for a check. With the engine off nothing from checkNow() is
// logged, and the dump prints the menu-bar log on failure. Once the engine is on, the show logs
// the request.
TEST_F(MenuBarViewTest, ShowingThePanelAsksForACheckOnlyWhenTheEngineIsOn) {
    build({"Studio"});
    panel->hide();
    logs.clear();
    panel->show();
    drainEvents();
    EXPECT_TRUE(linesOf("checkNow()").empty()) << logs.dump("menubar");
    switchOn();
    panel->hide();
    logs.clear();
    panel->show();
    drainEvents();
    EXPECT_TRUE(logs.contains("menubar", "DEBUG", "Menu opened: asking presence to check every camera now"));
}

// A first request is refused by the scripted check, and the model is marked denied. A re-show with
// the engine off leaves the count unchanged, while with the engine on it triggers a recheck that
// is counted and logged.
TEST_F(MenuBarViewTest, ShowingThePanelRechecksARefusedNetworkOnlyWhileTheEngineIsOn) {
    build({"Studio"});
    bool asked = false;
    permissions->requestLocalNetwork([&] { asked = true; });
    ASSERT_TRUE(processEventsUntil([&] { return asked; }));
    ASSERT_EQ(permissions->localNetwork().caseOf, PermissionsModel::Access::Case::denied);
    menuBar->setLocalNetworkDenied(true);
    // Taken after the first refusal, so later comparisons count only rechecks.
    const int before = networkChecks;

    panel->hide();
    panel->show();
    drainEvents();
    EXPECT_EQ(networkChecks, before);  // engine off: no recheck

    switchOn();
    panel->hide();
    panel->show();
    // Waits for the counter to rise and the recheck to finish before reading the log.
    ASSERT_TRUE(processEventsUntil([&] { return networkChecks > before && !permissions->isRechecking(); }));
    EXPECT_TRUE(logs.contains("permissions", "INFO", "Rechecking Local Network access after a refusal"));
}

// Nine readings go in one column: 100, 70, 45 and 19 percent, one with only the second and third
// fields set, and 30 percent on power. The rest are power without a percent, power with the last
// flag set, and an empty reading.
TEST_F(MenuBarViewTest, ScreenshotOfBatteryBadges) {
    QWidget strip;
    // The layout and every badge are parented to strip, so they go when strip leaves scope.
    auto* layout = new QVBoxLayout(&strip);
    const CameraStatus::Battery readings[] = {
        {100, std::nullopt, std::nullopt, false, false}, {70, std::nullopt, std::nullopt, false, false},
        {45, std::nullopt, std::nullopt, false, false},  {19, std::nullopt, std::nullopt, false, false},
        {std::nullopt, 2, 4, false, false},              {30, std::nullopt, std::nullopt, true, false},
        {std::nullopt, std::nullopt, std::nullopt, true, false}, {std::nullopt, std::nullopt, std::nullopt, true, true},
        {},
    };
    for (const auto& reading : readings) {
        auto* badge = new BatteryBadge(&strip);
        badge->setState(BatteryBadgeState::make(reading, systemNow()));
        layout->addWidget(badge);
    }
    strip.show();
    drainEvents();
    // The first 15 characters are exactly "Battery unknown", the tooltip of the empty reading's
    // badge, which is last.
    EXPECT_EQ(strip.findChildren<BatteryBadge*>().back()->toolTip().left(15), "Battery unknown");
    saveScreenshot(strip, "menubar-battery-badges");
}

// ---- the window reader and the panel's placement ---------------------------------------------

TEST(PanelWindowReaderTests, ReportsTheWindowWhenShownNothingWhenHiddenAndKeepsItsFirstAction) {
    // The reader sits inside a child widget yet reports the top-level window. It reports nothing
    // at creation, the window once shown, nullptr once hidden, and the window again on a second
    // show.
    std::vector<QWidget*> reports;
    QWidget window;
    auto* holder = new QWidget(&window);
    new PanelWindowReader([&](QWidget* w) { reports.push_back(w); }, holder);
    EXPECT_TRUE(reports.empty());  // nothing at creation
    window.show();
    drainEvents();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports.back(), &window);
    window.hide();
    drainEvents();
    EXPECT_EQ(reports.back(), nullptr);
    window.show();
    drainEvents();
    EXPECT_EQ(reports.back(), &window);
}

// "Synchronisation" is too long for the 54 by 44 button, so its shown text ends with an ellipsis
// on one line, while the accessible name keeps the whole title. A click at (52, 42), inside the
// bottom-right corner, runs the action once.
TEST(MenuToolbarButtonTests, ALongTitleIsCutOnOneLineAndStaysTheAccessibleName) {
    int presses = 0;
    MenuToolbarButton button("Synchronisation", "macwindow", "Help", [&] { ++presses; });
    EXPECT_EQ(button.size(), QSize(54, 44));
    EXPECT_TRUE(button.text().endsWith(QChar(0x2026)));
    EXPECT_FALSE(button.text().contains('\n'));
    EXPECT_EQ(button.accessibleName(), "Synchronisation");
    EXPECT_EQ(button.toolTip(), "Help");
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(52, 42));
    EXPECT_EQ(presses, 1);
}

// The anchor (900, 0, 24, 24) has QRect::center x 911, because its right edge is 923. Subtracting
// half of 340 gives 741, with y 24 just below the icon. At the right edge, 1580 is 1920 minus 340.
// On a bottom bar the panel sits above at 1056 minus 400, which is 656, with x held at 0.
TEST(MenuBarPanelTests, PlacementUnderOrAboveTheIconInsideTheScreen) {
    const QRect screen(0, 0, 1920, 1080);
    const QSize size(340, 400);
    const struct {
        std::string label;
        QRect anchor;
        QPoint expected;
    } cases[] = {
        {"top bar, middle", QRect(900, 0, 24, 24), QPoint(741, 24)},
        {"top bar, right edge", QRect(1896, 0, 24, 24), QPoint(1580, 24)},
        {"bottom bar, left edge", QRect(0, 1056, 24, 24), QPoint(0, 656)},
    };
    for (const auto& c : cases) EXPECT_EQ(MenuBarPanel::placement(c.anchor, size, screen), c.expected) << c.label;
}

}  // namespace
}  // namespace tavo
