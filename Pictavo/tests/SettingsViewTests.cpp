// Included first: it names a method `emit`, which Qt's headers define away.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/AppDelegate.hpp"
#include "Pictavo/Models/DestinationModel.hpp"
#include "Pictavo/Models/LoggingModel.hpp"
#include "Pictavo/Models/MenuBarModel.hpp"
#include "Pictavo/Models/PermissionsModel.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Models/SettingsPaneTexts.hpp"
#include "Pictavo/Models/SyncNotifier.hpp"
#include "Pictavo/Models/UpdateModel.hpp"
#include "Pictavo/PlatformNotificationCenter.hpp"
#include "Pictavo/Views/AccountSettingsPane.hpp"
#include "Pictavo/Views/DestinationSettingsPane.hpp"
#include "Pictavo/Views/GeneralPane.hpp"
#include "Pictavo/Views/LoggingPane.hpp"
#include "Pictavo/Views/SecondaryText.hpp"
#include "Pictavo/Views/SendLogsSheet.hpp"
#include "Pictavo/Views/SettingsView.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoBackend/BackendClient.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/FileLogWriter.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace tavo::testing {
namespace {

namespace fs = std::filesystem;

// Stands in for the platform notification centre: every callback runs at once on the caller's
// stack. Authorization requests are always granted and every added request completes with no
// error, so only `status` varies between tests.
class QuietNotificationCenter final : public NotificationCenter {
public:
    // Reports whatever `status` holds at the moment of the call, so assigning `status` before a
    // pane is built changes what that pane reads.
    void authorizationStatus(std::function<void(int)> done) override { done(status); }
    void requestAuthorization(std::function<void(bool, std::optional<std::string>)> done) override { done(true, {}); }
    void add(const Request&, std::function<void(std::optional<std::string>)> done) override { done(std::nullopt); }
    void setActivationHandler(std::function<void(std::string)>) override {}
    // Starts as authorized; the notification test assigns each platform state in turn.
    int status = NotificationCenter::authorized;
};

// Every model of the Settings window over one engine of fakes, with its
// user defaults, log folder and login item in a private folder.
class SettingsWindowTest : public ::testing::Test {
protected:
    // Builds every model over the fixture's one engine of fakes and wires them into `env_`. The
    // root folder takes a random UUID, so no two tests share defaults, logs or temporary files.
    // The file writer is installed in AppLogger before any model is made.
    SettingsWindowTest() {
        root_ = testHome() / ("settings-" + UUID::random().uuidString());
        // Creating `tmp` also creates `root_`; the Logging model is later handed this folder as
        // its temporary folder.
        fs::create_directories(root_ / "tmp");
        defaults_ = std::make_shared<UserDefaults>(root_ / "defaults.json");
        writer_ = std::make_unique<FileLogWriter>(defaults_, Clock::system());
        writer_->configure(root_ / "Logs");
        AppLogger::setFileWriter(writer_.get());

        // All models share `engine_.engine`, so a change made through one shows in the others; the
        // engine switch test clicks in the General pane and then waits on `menu_`.
        settings_ = std::make_unique<SettingsModel>(*engine_.engine);
        menu_ = std::make_unique<MenuBarModel>(*engine_.engine, defaults_);
        notifier_ = std::make_unique<SyncNotifier>(*engine_.engine, center_, defaults_);
        destination_ = std::make_unique<DestinationModel>(*engine_.engine);
        // With this setup the General pane test expects the startup update error text and
        // automatic checks switched off.
        updates_ = std::make_unique<UpdateModel>(engine_.engine.get(), nullptr);
        PermissionsModel::Options permissionOptions;
        permissionOptions.defaults = defaults_;
        // Every local network check reports denied, whatever host, port or timeouts it gets. A
        // request through `permissions_` therefore ends refused, which is what makes the local
        // network notice appear.
        permissionOptions.check = [](const std::optional<std::string>&, std::uint16_t, Seconds, std::optional<Seconds>) {
            return LocalNetworkAccessState::denied();
        };
        permissionOptions.gateway = [] { return std::optional<std::string>(); };
        permissions_ = std::make_unique<PermissionsModel>([] { return std::optional<std::string>(); }, permissionOptions);

        LoggingModel::Options loggingOptions;
        loggingOptions.writer = writer_.get();
        loggingOptions.temporaryFolder = root_ / "tmp";
        // Log sending goes through this client; the failure sheet test expects a send made here to
        // end in a shown failure.
        logging_ = std::make_unique<LoggingModel>(
            *engine_.engine, BackendClient(BackendConfiguration{"https://127.0.0.1:9/api/", "X-Pictavo"}, ClientIdentity{}),
            engine_.history, loggingOptions);

        // Platform calls become no-ops, except the login item, which is backed by `loginItem_` and
        // can be made to fail through `loginFails_`.
        AppDelegateSeams seams;
        seams.setActivationPolicy = [](ActivationPolicy) {};
        seams.activateIgnoringOtherApps = [] {};
        seams.replyToTerminate = [] {};
        seams.flushLog = [] {};
        // A failure throws before `loginItem_` changes, so `isLoginItem` still reports the earlier
        // state; the General pane puts its checkbox back to that state.
        seams.setLoginItem = [this](bool on) {
            if (loginFails_) throw std::runtime_error("The login item could not be registered.");
            loginItem_ = on;
        };
        seams.isLoginItem = [this] { return loginItem_; };
        delegate_ = std::make_unique<AppDelegate>(defaults_, seams);

        // `env_` holds raw pointers only; the fixture owns every object, so `env_` is valid only
        // as long as the fixture lives.
        env_.settings = settings_.get();
        env_.menuBar = menu_.get();
        env_.notifier = notifier_.get();
        env_.destination = destination_.get();
        env_.updates = updates_.get();
        env_.permissions = permissions_.get();
        env_.logging = logging_.get();
        env_.appDelegate = delegate_.get();
    }

    // Models go first, in reverse order of construction. AppLogger then drops the writer, and only
    // after that is the writer destroyed, so the global logger never holds a pointer to a freed
    // writer.
    ~SettingsWindowTest() override {
        delegate_.reset();
        logging_.reset();
        permissions_.reset();
        updates_.reset();
        destination_.reset();
        notifier_.reset();
        menu_.reset();
        settings_.reset();
        AppLogger::setFileWriter(nullptr);
        writer_.reset();
        // The error_code overload keeps teardown from throwing when the folder cannot be removed.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Records a non-fatal failure naming the widget and still returns the pointer, which is null
    // when no child of that type and name exists.
    template <class T>
    T* find(QWidget& root, const char* name) {
        auto* widget = root.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    // Declared first, so it is built before every other member and destroyed after all of them.
    LogCapture logs;
    fs::path root_;
    std::shared_ptr<UserDefaults> defaults_;
    std::unique_ptr<FileLogWriter> writer_;
    // Declared before the model pointers, so the engine exists when the constructor body uses it
    // and outlives the models.
    EngineFixture engine_;
    // Shared with SyncNotifier; the fixture keeps its own pointer so tests can change `status`.
    std::shared_ptr<QuietNotificationCenter> center_ = std::make_shared<QuietNotificationCenter>();
    std::unique_ptr<SettingsModel> settings_;
    std::unique_ptr<MenuBarModel> menu_;
    std::unique_ptr<SyncNotifier> notifier_;
    std::unique_ptr<DestinationModel> destination_;
    std::unique_ptr<UpdateModel> updates_;
    std::unique_ptr<PermissionsModel> permissions_;
    std::unique_ptr<LoggingModel> logging_;
    std::unique_ptr<AppDelegate> delegate_;
    // The fake system login-item state, read back through the `isLoginItem` seam.
    bool loginItem_ = false;
    bool loginFails_ = false;
    ViewEnvironment env_;
};

// The window opens on General at 880 wide and at least 560 tall. Choosing a sidebar row swaps the
// pane and sets the window title once events are drained.
TEST_F(SettingsWindowTest, OpensOnGeneralAndFollowsTheSidebar) {
    SettingsView view(env_, defaults_);
    view.show();
    EXPECT_EQ(view.windowTitle(), "General");
    EXPECT_EQ(view.width(), 880);
    EXPECT_GE(view.height(), 560);
    EXPECT_NE(view.findChild<GeneralPane*>(), nullptr);
    saveScreenshot(view, "settings-general");

    auto* sidebar = find<QListWidget>(view, "sidebar");
    ASSERT_EQ(sidebar->count(), 5);
    const char* titles[] = {"General", "Cameras", "Destination", "Account", "Logging"};
    for (int row = 0; row < 5; ++row) EXPECT_EQ(sidebar->item(row)->text(), titles[row]);

    // Row 4 is Logging in the sidebar's fixed order of five.
    sidebar->setCurrentRow(4);
    drainEvents();
    EXPECT_EQ(view.windowTitle(), "Logging");
    EXPECT_NE(view.findChild<LoggingPane*>(), nullptr);
    saveScreenshot(view, "settings-logging");

    sidebar->setCurrentRow(3);
    drainEvents();
    EXPECT_EQ(view.windowTitle(), "Account");
    EXPECT_NE(view.findChild<AccountSettingsPane*>(), nullptr);
    // The identifier of this computer is read off the main thread.
    EXPECT_TRUE(processEventsUntil([&] { return !find<QLabel>(view, "deviceShortID")->text().isEmpty(); }));
    // Eight characters, the same cut the support section test checks on its own.
    EXPECT_EQ(find<QLabel>(view, "deviceShortID")->text().size(), 8);
    saveScreenshot(view, "settings-account");

    sidebar->setCurrentRow(2);
    drainEvents();
    EXPECT_EQ(view.windowTitle(), "Destination");
    saveScreenshot(view, "settings-destination");

    // Clearing the section titles the window "Settings" but still shows the General pane.
    view.setSection(std::nullopt);
    EXPECT_EQ(view.windowTitle(), "Settings");
    EXPECT_NE(view.findChild<GeneralPane*>(), nullptr);
}

TEST_F(SettingsWindowTest, SidebarTilesCarryTheirOwnSymbolsCentred) {
    SettingsView view(env_, defaults_);
    view.show();
    auto* sidebar = find<QListWidget>(view, "sidebar");
    std::set<QByteArray> drawings;
    for (int row = 0; row < sidebar->count(); ++row) {
        // Each icon is drawn at 26 by 26, and near-white pixels (all channels above 235) count as
        // the symbol's ink.
        const QImage tile = sidebar->item(row)->icon().pixmap(26, 26).toImage();
        const QRect glyph = inkBounds(tile, [](const QColor& c) { return c.red() > 235 && c.green() > 235 && c.blue() > 235; });
        // The thresholds scale with the image's real width. At 26 px the larger side of the glyph
        // must reach 11.7 px, and its centre must lie within 2.6 px of 13.
        const double side = tile.width();
        EXPECT_GE(std::max(glyph.width(), glyph.height()), side * 0.45) << row << ": a symbol, not a blob";
        EXPECT_NEAR(QRectF(glyph).center().x(), side / 2, side * 0.1) << row;
        EXPECT_NEAR(QRectF(glyph).center().y(), side / 2, side * 0.1) << row;
        // The raw pixel bytes go into a set, so identical drawings collapse into one entry; five
        // entries means five different symbols.
        drawings.insert(QByteArray(reinterpret_cast<const char*>(tile.constBits()), tile.sizeInBytes()));
    }
    EXPECT_EQ(drawings.size(), 5u) << "each section its own symbol";
}

// Every dimmed explanation under `root` (a grey text colour other than the
// palette's own) reads at the readable contrast against the window.
int expectReadableExplanations(QWidget& root, const std::string& what) {
    // Each label's colour is blended over the window colour by its alpha. Saturated colours and
    // the palette's normal text colour are skipped, so only dimmed greys are checked. The count is
    // returned so callers can require a minimum and the check cannot pass with nothing in it.
    const QColor window = root.palette().color(QPalette::Window);
    const QColor normal = root.palette().color(QPalette::WindowText);
    int checked = 0;
    for (auto* label : root.findChildren<QLabel*>()) {
        // Visibility is judged relative to `root`, so labels the pane hides are left out even
        // before the window is on screen.
        if (!label->isVisibleTo(&root) || label->text().isEmpty()) continue;
        QColor text = label->palette().color(QPalette::WindowText);
        const double a = text.alphaF();
        // For example, white at alpha 0.6 over #2b2b2b gives 255·0.6 + 43·0.4 ≈ 170 per channel,
        // so #aaaaaa is what gets measured against the window.
        text = QColor::fromRgbF(text.redF() * a + window.redF() * (1 - a), text.greenF() * a + window.greenF() * (1 - a),
                                text.blueF() * a + window.blueF() * (1 - a));
        // Saturation runs from 0 to 255 here, so a value above 10 means the label is tinted rather
        // than grey.
        if (text.hsvSaturation() > 10 || text.rgb() == normal.rgb()) continue;
        ++checked;
        EXPECT_GE(contrastRatio(text, window), kReadableContrast)
            << what << ": " << label->objectName().toStdString() << " \"" << label->text().left(40).toStdString() << "\" in "
            << text.name().toStdString() << " on " << window.name().toStdString();
    }
    return checked;
}

// The dark palette is set for the Active and Inactive groups, plus a darker disabled WindowText.
// Logging is switched on first, since the Logging pane must show at least three explanations.
TEST_F(SettingsWindowTest, ExplanationsAreReadableOnLightAndDarkPalettes) {
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Window, QColor("#2b2b2b"));
        dark.setColor(group, QPalette::WindowText, QColor("#eeeeee"));
        dark.setColor(group, QPalette::Base, QColor("#1e1e1e"));
        dark.setColor(group, QPalette::Text, QColor("#eeeeee"));
    }
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#4a4a4a"));
    logging_->setEnabled(true);
    // The application palette is set before each pane is built, and each pane lives in its own
    // scope, so every pane is made under one palette and destroyed before the next. Only non-fatal
    // checks are used, so the original palette is always restored at the end.
    for (const auto& [name, palette] : {std::pair{std::string("light"), original}, std::pair{std::string("dark"), dark}}) {
        QApplication::setPalette(palette);
        {
            GeneralPane pane(env_);
            pane.show();
            EXPECT_GE(expectReadableExplanations(pane, name + " General"), 2);
        }
        {
            DestinationSettingsPane pane(*destination_);
            pane.show();
            EXPECT_GE(expectReadableExplanations(pane, name + " Destination"), 1);
        }
        {
            LoggingPane pane(*logging_, defaults_);
            pane.show();
            EXPECT_GE(expectReadableExplanations(pane, name + " Logging"), 3);
        }
        {
            SendLogsSheet sheet(*logging_, defaults_);
            sheet.show();
            EXPECT_GE(expectReadableExplanations(sheet, name + " send-logs sheet"), 1);
        }
    }
    QApplication::setPalette(original);
}

// A request set before the window exists is taken up when it opens and then cleared. Two rounds
// ask for the same Account pane again, with General chosen in between, so each round shows a new
// request being followed and consumed.
TEST_F(SettingsWindowTest, FollowsARequestMadeBeforeOpeningAndEachRequestWhileOpen) {
    settings_->setRequestedPane(SettingsModel::Pane::logging);
    SettingsView view(env_, defaults_);
    view.show();
    drainEvents();
    EXPECT_EQ(view.section(), SettingsModel::Pane::logging);
    EXPECT_FALSE(settings_->requestedPane());

    for (int round = 0; round < 2; ++round) {
        view.setSection(SettingsModel::Pane::general);  // the user chose another section in between
        settings_->setRequestedPane(SettingsModel::Pane::account);
        drainEvents();
        EXPECT_EQ(view.section(), SettingsModel::Pane::account) << round;
        EXPECT_FALSE(settings_->requestedPane());
    }
}

// With the login seam failing, the click leaves an error on the pane. After switching away and
// back, the new GeneralPane instance carries no error.
TEST_F(SettingsWindowTest, SwitchingAwayAndBackMakesThePaneAfresh) {
    loginFails_ = true;
    SettingsView view(env_, defaults_);
    view.show();
    auto* login = find<QCheckBox>(view, "openAtLogin");
    login->click();
    auto* pane = view.findChild<GeneralPane*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->loginError(), "The login item could not be registered.");
    EXPECT_FALSE(login->isChecked());  // back to what the system reports

    view.setSection(SettingsModel::Pane::account);
    // Both switches happen before events are drained, so the pane found afterwards is the one made
    // for the second switch.
    view.setSection(SettingsModel::Pane::general);
    drainEvents();
    pane = view.findChild<GeneralPane*>();
    ASSERT_NE(pane, nullptr);
    EXPECT_FALSE(pane->loginError());
}

// The update error shows from the start. The local network notice stays hidden before the request
// and while the check runs, and appears once the faked check reports denied.
TEST_F(SettingsWindowTest, GeneralPaneShowsTheUpdateErrorAndTheLocalNetworkNoticeOnlyWhenRefused) {
    GeneralPane pane(env_);
    pane.show();
    auto* updateError = find<QLabel>(pane, "updateError");
    EXPECT_TRUE(updateError->isVisible());
    EXPECT_EQ(updateError->text().toStdString(), UpdateModel::kStartupErrorText);
    EXPECT_FALSE(find<QCheckBox>(pane, "automaticChecks")->isChecked());

    auto* notice = find<QLabel>(pane, "localNetworkNotice");
    EXPECT_FALSE(notice->isVisible());
    bool done = false;
    permissions_->requestLocalNetwork([&done] { done = true; });
    EXPECT_FALSE(notice->isVisible());  // checking
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(notice->isVisible());

    // The engine switch shows the engine's state, not the click.
    auto* engineSwitch = find<QCheckBox>(pane, "engineSwitch");
    // The click alone leaves the box unchecked; it turns on only after the shared engine reports
    // enabled through `menu_`.
    EXPECT_FALSE(engineSwitch->isChecked());
    engineSwitch->click();
    EXPECT_FALSE(engineSwitch->isChecked());
    ASSERT_TRUE(processEventsUntil([&] { return menu_->isEnabled(); }));
    EXPECT_TRUE(engineSwitch->isChecked());
    SettingsView window(env_, defaults_);
    window.show();
    drainEvents();
    saveScreenshot(window, "settings-general-notices");
}

// Each switch goes through AppDelegate: the login click reaches the `setLoginItem` seam, and the
// dock switch, which starts checked, turns `showInDock` off.
TEST_F(SettingsWindowTest, GeneralPaneLoginAndTaskbarSwitchesCallTheDelegate) {
    GeneralPane pane(env_);
    pane.show();
    find<QCheckBox>(pane, "openAtLogin")->click();
    EXPECT_TRUE(loginItem_);
    EXPECT_FALSE(pane.loginError());
    auto* dock = find<QCheckBox>(pane, "showInDock");
    EXPECT_TRUE(dock->isChecked());
    dock->click();
    EXPECT_FALSE(delegate_->showInDock());
}

// Only the denied platform state shows the notice, and the notification line is visible exactly
// when the notice is not. The switch mirrors the notifier's own setting in every case. A new pane
// is made for each pair because it reads the permission when shown.
TEST_F(SettingsWindowTest, GeneralPaneNotificationLineFollowsThePermissionWhateverTheSwitch) {
    const struct {
        int platformStatus;
        bool notice;
    } cases[] = {{NotificationCenter::notDetermined, false}, {NotificationCenter::denied, true},
                 {NotificationCenter::authorized, false}};
    for (const auto& c : cases) {
        center_->status = c.platformStatus;
        for (const bool enabled : {true, false}) {
            notifier_->setEnabled(enabled);
            GeneralPane pane(env_);
            pane.show();  // reads the permission again
            ASSERT_TRUE(processEventsUntil([&] {
                return find<QLabel>(pane, "notificationNotice")->isVisible() == c.notice;
            })) << c.platformStatus;
            EXPECT_NE(find<QLabel>(pane, "notificationLine")->isVisible(), c.notice);
            EXPECT_EQ(find<QCheckBox>(pane, "notifySwitch")->isChecked(), enabled);
        }
    }
}

// With logging off and no files, all four buttons are disabled; turning logging on enables them
// and changes the usage line.
TEST_F(SettingsWindowTest, LoggingPaneButtonsFollowTheFilesAndTheExport) {
    LoggingPane pane(*logging_, defaults_);
    pane.show();
    for (const char* name : {"revealLogs", "deleteLogs", "exportLogs", "sendLogs"}) {
        EXPECT_FALSE(find<QPushButton>(pane, name)->isEnabled()) << name;
    }
    EXPECT_EQ(find<QLabel>(pane, "usageLine")->text(), "No log files on this computer");

    find<QCheckBox>(pane, "keepLog")->click();
    EXPECT_TRUE(logging_->isEnabled());
    for (const char* name : {"revealLogs", "deleteLogs", "exportLogs", "sendLogs"}) {
        EXPECT_TRUE(find<QPushButton>(pane, name)->isEnabled()) << name;
    }
    EXPECT_TRUE(find<QLabel>(pane, "usageLine")->text().startsWith("Logging since today at "));

    auto* span = find<QComboBox>(pane, "span");
    EXPECT_EQ(span->currentText(), "Last 2 hours");
    span->setCurrentIndex(5);
    // QComboBox emits `activated` only on user interaction, so the signal is raised by hand after
    // the index is set.
    emit span->activated(5);
    EXPECT_EQ(logging_->duration(), LogDuration::everything);

    const fs::path target = root_ / "Pictavo Logs test.zip";
    // The save panel is replaced by a lambda that ignores its argument and always answers the same
    // path, so the export never waits on a dialog.
    logging_->setSavePanel([target](const std::string&) { return std::optional<fs::path>(target); });
    QTest::mouseClick(find<QPushButton>(pane, "exportLogs"), Qt::LeftButton);
    // The export button is disabled while the export runs.
    EXPECT_FALSE(find<QPushButton>(pane, "exportLogs")->isEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return !logging_->isExporting(); }));
    auto* result = find<QLabel>(pane, "exportResult");
    EXPECT_TRUE(result->isVisible());
    EXPECT_TRUE(result->text().contains("Saved Pictavo Logs test.zip: ")) << result->text().toStdString();
    {
        // A whole window is opened on the Logging section just for the screenshot, and destroyed
        // before the delete click.
        SettingsView window(env_, defaults_);
        window.setSection(SettingsModel::Pane::logging);
        window.show();
        drainEvents();
        saveScreenshot(window, "settings-logging-exported");
    }

    // Deleting the logs hides the earlier export result.
    QTest::mouseClick(find<QPushButton>(pane, "deleteLogs"), Qt::LeftButton);
    EXPECT_FALSE(result->isVisible());
}

TEST_F(SettingsWindowTest, TheSentRowCopiesTheReferenceAndSendingAgainClearsIt) {
    logging_->setEnabled(true);
    // 48'000 bytes is expected to read as "48 KB", which counts in thousands rather than 1024s.
    logging_->setSendResult(LoggingModel::SendResult::sent("PIC-2931", 48'000));
    LoggingPane pane(*logging_, defaults_);
    QString copied;
    // The clipboard hook is replaced to capture the text instead of touching the system clipboard.
    pane.copyToClipboard = [&copied](const QString& text) { copied = text; };
    pane.show();
    auto* sent = find<QLabel>(pane, "sentLine");
    EXPECT_TRUE(sent->isVisible());
    EXPECT_TRUE(sent->text().endsWith("Sent 48 KB. Your reference is PIC-2931.")) << sent->text().toStdString();
    QTest::mouseClick(find<QPushButton>(pane, "copyReference"), Qt::LeftButton);
    EXPECT_EQ(copied, "PIC-2931");

    // Starting a new send clears the stored result, hides the sent line and opens a SendLogsSheet
    // as a child of the pane, which is then rejected to close it.
    QTest::mouseClick(find<QPushButton>(pane, "sendLogs"), Qt::LeftButton);
    EXPECT_FALSE(logging_->sendResult());
    EXPECT_FALSE(sent->isVisible());
    auto* sheet = pane.findChild<SendLogsSheet*>();
    ASSERT_NE(sheet, nullptr);
    sheet->reject();
}

// The header names the chosen duration. Send stays disabled for an empty or whitespace-only
// description, and a 5000-character paste is cut to 4000.
TEST_F(SettingsWindowTest, SendSheetLimitsTheDescriptionAndKeepsTheReplyAddress) {
    logging_->setDuration(LogDuration::last24Hours);
    {
        SendLogsSheet sheet(*logging_, defaults_);
        sheet.show();
        EXPECT_TRUE(find<QLabel>(sheet, "sendHeader")->text().startsWith("Pictavo sends its log for last 24 hours and "));
        auto* send = find<QPushButton>(sheet, "sendButton");
        auto* description = find<QPlainTextEdit>(sheet, "description");
        EXPECT_FALSE(send->isEnabled());
        description->setPlainText("  \n\n  ");
        EXPECT_FALSE(send->isEnabled());
        description->setPlainText(QString(5000, QChar('a')));
        EXPECT_EQ(description->toPlainText().size(), 4000);
        EXPECT_EQ(find<QLabel>(sheet, "characterCount")->text(), "4000/4000 characters");
        EXPECT_TRUE(send->isEnabled());
        description->setPlainText("The import stops at 40 %.");
        find<QLineEdit>(sheet, "email")->setText("me@example.org");
        saveScreenshot(sheet, "send-logs-sheet");
    }
    // By the time the first sheet is destroyed the address is in the defaults, and a new sheet,
    // never shown, reads it back into its field.
    EXPECT_EQ(defaults_->stringForKey(SendLogsSheet::kSupportEmailKey), "me@example.org");
    SendLogsSheet again(*logging_, defaults_);
    EXPECT_EQ(find<QLineEdit>(again, "email")->text(), "me@example.org");
}

// The send is expected to fail here. Cancel is disabled while sending; afterwards the sheet stays
// open with a non-empty failure and Cancel enabled again.
TEST_F(SettingsWindowTest, SendSheetShowsAFailureAndStaysOpen) {
    logging_->setEnabled(true);
    SendLogsSheet sheet(*logging_, defaults_);
    sheet.show();
    find<QPlainTextEdit>(sheet, "description")->setPlainText("It broke");
    QTest::mouseClick(find<QPushButton>(sheet, "sendButton"), Qt::LeftButton);
    EXPECT_FALSE(find<QPushButton>(sheet, "cancelButton")->isEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return !logging_->isSending(); }));
    EXPECT_TRUE(sheet.isVisible());
    auto* failure = find<QLabel>(sheet, "sendFailure");
    EXPECT_TRUE(failure->isVisible());
    EXPECT_FALSE(failure->text().isEmpty());
    EXPECT_TRUE(find<QPushButton>(sheet, "cancelButton")->isEnabled());
    saveScreenshot(sheet, "send-logs-sheet-failed");
}

// Return in the email field sends only while Send is enabled, and Escape closes only while Cancel
// is enabled.
TEST_F(SettingsWindowTest, ReturnSendsAndEscapeCancelsOnlyWhileTheirButtonsAreEnabled) {
    logging_->setEnabled(true);
    SendLogsSheet sheet(*logging_, defaults_);
    sheet.show();
    auto* email = find<QLineEdit>(sheet, "email");
    email->setFocus();
    QTest::keyClick(email, Qt::Key_Return);  // Send is disabled: no description yet
    EXPECT_FALSE(logging_->isSending());

    find<QPlainTextEdit>(sheet, "description")->setPlainText("It broke");
    QTest::keyClick(email, Qt::Key_Return);
    EXPECT_TRUE(logging_->isSending());
    QTest::keyClick(email, Qt::Key_Escape);  // Cancel is disabled while sending
    EXPECT_TRUE(sheet.isVisible());

    ASSERT_TRUE(processEventsUntil([&] { return !logging_->isSending(); }));
    QTest::keyClick(email, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

TEST(SupportSection, ShowsTheFirstEightCharactersOfTheIdentifier) {
    const struct {
        const char* id;
        const char* shown;
    } cases[] = {{"ykPpTjefl5uLpnLjm0l6", "ykPpTjef"}, {"abcdefgh", "abcdefgh"}, {"abc", "abc"}};
    for (const auto& c : cases) {
        AccountSettingsPane pane(c.id, nullptr);
        auto* value = pane.findChild<QLabel*>("deviceShortID");
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->text(), c.shown);
        // The short identifier must be selectable with the mouse.
        EXPECT_TRUE(value->textInteractionFlags() & Qt::TextSelectableByMouse);
    }
}

TEST(SettingsPaneTexts, NotificationLineFollowsThePermissionOnly) {
    // The unknown and allowed states share one line, and denied gives no line at all. The local
    // network notice is shown for denied access only, every other state giving false.
    EXPECT_EQ(SettingsPaneTexts::notificationLine(SyncNotifier::Status::unknown),
              SettingsPaneTexts::notificationLine(SyncNotifier::Status::allowed));
    EXPECT_FALSE(SettingsPaneTexts::notificationLine(SyncNotifier::Status::denied));
    EXPECT_EQ(SettingsPaneTexts::notificationLine(SyncNotifier::Status::notAsked),
              "Your desktop will ask for permission once a camera is set up.");
    for (const auto& access : {PermissionsModel::Access::unknown(), PermissionsModel::Access::checking(),
                               PermissionsModel::Access::granted(), PermissionsModel::Access::undetermined("x")}) {
        EXPECT_FALSE(SettingsPaneTexts::showsLocalNetworkNotice(access)) << access.description();
    }
    EXPECT_TRUE(SettingsPaneTexts::showsLocalNetworkNotice(PermissionsModel::Access::denied()));
}

TEST(SettingsPaneTexts, SendNeedsAVisibleCharacterAndNoUploadRunning) {
    // Sending needs at least one non-whitespace character and no upload already running.
    EXPECT_FALSE(SettingsPaneTexts::canSend(" \n\t ", false));
    EXPECT_TRUE(SettingsPaneTexts::canSend(" x ", false));
    EXPECT_FALSE(SettingsPaneTexts::canSend("x", true));
    EXPECT_EQ(SettingsPaneTexts::characterCountLine("e\xCC\x81\xF0\x9F\x91\x8D"), "2/4000 characters");
    EXPECT_EQ(SettingsPaneTexts::sendSheetHeader(LogDuration::everything),
              "Pictavo sends its log for everything and a short report on this computer and your cameras. It never "
              "includes a password.");
}

}  // namespace
}  // namespace tavo::testing
