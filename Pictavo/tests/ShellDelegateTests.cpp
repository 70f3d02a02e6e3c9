// The application delegate, the window opener and the login item, driven
// through recording seams.

// First: the log capture declares a function named like a Qt keyword.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/AppDelegate.hpp"
#include "Pictavo/PlatformLoginItem.hpp"
#include "Pictavo/StatusItemLabel.hpp"
#include "Pictavo/WindowOpener.hpp"

#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"

#include <QSignalSpy>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <system_error>

namespace tavo {
namespace {

namespace fs = std::filesystem;
using testing::LogCapture;
using testing::processEventsUntil;

// Stands in for the desktop: each seam call is recorded as a string in call order, loginItem holds
// the login item state, and a set loginFailure makes setLoginItem throw.
struct DesktopRecorder {
    std::vector<std::string> calls;
    bool loginItem = false;
    std::optional<std::error_code> loginFailure;

    // The lambdas capture this, so the recorder must outlive any delegate given these seams; the
    // loop at 80-81 declares the recorder before the delegate for that reason.
    AppDelegateSeams seams() {
        AppDelegateSeams seams;
        seams.setActivationPolicy = [this](ActivationPolicy policy) {
            // Only two strings are recorded: any policy other than regular shows up as "policy
            // accessory".
            calls.push_back(policy == ActivationPolicy::regular ? "policy regular" : "policy accessory");
        };
        seams.activateIgnoringOtherApps = [this] { calls.push_back("activate"); };
        seams.replyToTerminate = [this] { calls.push_back("terminate"); };
        seams.flushLog = [this] { calls.push_back("flush"); };
        seams.setLoginItem = [this](bool on) {
            // The throw comes before the assignment, so a failed write leaves loginItem, and with
            // it isLoginItem, at its old value.
            if (loginFailure) throw std::system_error(*loginFailure, "Could not write the autostart entry");
            loginItem = on;
        };
        seams.isLoginItem = [this] { return loginItem; };
        return seams;
    }
};

class AppDelegateTest : public ::testing::Test {
protected:
    // The random UUID gives each call its own file under the test home, so no case or test reads a
    // value another one stored.
    std::shared_ptr<UserDefaults> freshDefaults() {
        const auto file = testing::testHome() / ("delegate-" + UUID::random().uuidString() + ".json");
        return std::make_shared<UserDefaults>(file);
    }

    // One capture serves the whole test, so lines gather across loop cases unless cleared as at
    // 164.
    LogCapture log;
    DesktopRecorder desktop;
};

TEST_F(AppDelegateTest, LaunchAppliesTheTaskbarChoice) {
    struct Case {
        std::optional<bool> stored;
        std::vector<std::string> calls;
        std::string line;
    };
    // No stored value behaves like true (the value_or(true) at 82): the regular policy, then an
    // activation. Stored false sets the accessory policy and never activates.
    const std::vector<Case> cases = {
        {std::nullopt, {"policy regular", "activate"}, "Application did finish launching; taskbar entry shown"},
        {true, {"policy regular", "activate"}, "Application did finish launching; taskbar entry shown"},
        {false, {"policy accessory"}, "Application did finish launching; taskbar entry hidden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        auto defaults = freshDefaults();
        // Only a stored value is written; nullopt leaves the key absent from the fresh file.
        if (c.stored) defaults->set(AppDelegate::showInDockKey, *c.stored);
        DesktopRecorder recorder;
        AppDelegate delegate(defaults, recorder.seams());
        EXPECT_EQ(delegate.showInDock(), c.stored.value_or(true));
        delegate.applicationDidFinishLaunching();
        EXPECT_EQ(recorder.calls, c.calls);
        EXPECT_TRUE(log.contains("app", "INFO", c.line)) << log.dump("app");
    }
}

TEST_F(AppDelegateTest, SwitchingTheTaskbarEntryStoresAndAppliesItAtOnce) {
    auto defaults = freshDefaults();
    AppDelegate delegate(defaults, desktop.seams());
    delegate.setShowInDock(false);
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"policy accessory"})) << "hiding never activates";
    EXPECT_FALSE(delegate.showInDock());
    // The choice reaches the defaults file at once, as a JSON false under the key.
    EXPECT_EQ(defaults->object(AppDelegate::showInDockKey), std::optional<nlohmann::json>(false));

    // Cleared so the next check sees only the calls made by showing the entry again.
    desktop.calls.clear();
    delegate.setShowInDock(true);
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"policy regular", "activate"}));
    EXPECT_TRUE(delegate.showInDock());
}

// With no onTerminate hook the reply is now, and no seam is called at all, not even flush or
// terminate.
TEST_F(AppDelegateTest, QuitBeforeTheEngineExistedTerminatesAtOnce) {
    AppDelegate delegate(freshDefaults(), desktop.seams());
    EXPECT_FALSE(delegate.isTerminating());
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::now);
    EXPECT_TRUE(delegate.isTerminating());
    EXPECT_TRUE(log.contains("app", "NOTICE", "Quit requested before the engine existed; terminating now"));
    EXPECT_TRUE(desktop.calls.empty());
}

TEST_F(AppDelegateTest, QuitTearsTheEngineDownThenFlushesTheLogThenTerminates) {
    testing::EngineFixture fixture;
    fixture.engine->setEnabled(true);
    AppDelegate delegate(freshDefaults(), desktop.seams());
    // With a hook the reply is later: the hook tears the engine down, and only afterwards are the
    // log flushed, the terminate reply sent, and readyToTerminate emitted.
    delegate.onTerminate = [&] { fixture.engine->prepareForTermination(); };
    QSignalSpy ready(&delegate, &AppDelegate::readyToTerminate);

    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::later);
    EXPECT_TRUE(delegate.isTerminating());
    // The teardown finishes through the event loop, so events are processed until the spy has seen
    // one emission.
    ASSERT_TRUE(processEventsUntil([&] { return ready.count() == 1; }));
    EXPECT_FALSE(fixture.engine->isEnabled());
    EXPECT_EQ(desktop.calls, (std::vector<std::string>{"flush", "terminate"}));

    const auto lines = log.entries("app", "NOTICE");
    ASSERT_EQ(lines.size(), 2u) << log.dump("app");
    EXPECT_EQ(lines[0].message, "Quit requested; tearing the engine down first");
    // The middle of this line is the measured duration, which varies, so only its start and end
    // are checked.
    EXPECT_TRUE(lines[1].message.starts_with("Engine torn down in ")) << lines[1].message;
    EXPECT_TRUE(lines[1].message.ends_with("; terminating")) << lines[1].message;

    // A second request while (or after) tearing down does not tear down twice.
    EXPECT_EQ(delegate.applicationShouldTerminate(), AppDelegate::TerminateReply::later);
    // Draining lets a second teardown run if one had been started; the count staying at 1 shows it
    // was not.
    testing::drainEvents();
    EXPECT_EQ(ready.count(), 1);
}

TEST_F(AppDelegateTest, ReopenOpensActivityOnlyWithoutVisibleWindows) {
    AppDelegate delegate(freshDefaults(), desktop.seams());
    int reopened = 0;
    // Without an onReopen hook the call only logs and answers false.
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(false)) << "no hook: nothing but the line";
    delegate.onReopen = [&] { ++reopened; };
    // With visible windows the hook is not called; in every case shown the answer is false.
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(true));
    EXPECT_EQ(reopened, 0);
    EXPECT_FALSE(delegate.applicationShouldHandleReopen(false));
    EXPECT_EQ(reopened, 1);
    EXPECT_TRUE(log.contains("app", "INFO", "Reopen requested (tray icon click); visible windows: true"));
    EXPECT_TRUE(log.contains("app", "INFO", "Reopen requested (tray icon click); visible windows: false"));
}

TEST_F(AppDelegateTest, ANotificationClickHandsItsRunToTheHook) {
    struct Case {
        QVariantMap userInfo;
        std::optional<std::string> runID;
        std::string line;
    };
    // A string runID is passed on as is; a missing key or a non-string value (the int 42) yields
    // nullopt and the line without a run.
    const std::vector<Case> cases = {
        {{{"runID", QStringLiteral("run-42")}}, "run-42", "Notification tapped for run run-42; opening Activity"},
        {{{"runID", QStringLiteral("test")}}, "test", "Notification tapped for run test; opening Activity"},
        {{}, std::nullopt, "Notification tapped; opening Activity"},
        {{{"runID", 42}}, std::nullopt, "Notification tapped; opening Activity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Cleared per case so exactly one INFO line belongs to this delegate.
        log.clear();
        AppDelegate delegate(freshDefaults(), desktop.seams());
        std::vector<std::optional<std::string>> taps;
        delegate.onNotificationTap = [&](std::optional<std::string> runID) { taps.push_back(runID); };
        delegate.didReceiveNotification(c.userInfo);
        // The hook is only reached once events are processed, so the test waits for the first tap.
        ASSERT_TRUE(processEventsUntil([&] { return taps.size() == 1; }));
        EXPECT_EQ(taps[0], c.runID);
        const auto lines = log.entries("app", "INFO");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, c.line);
    }
}

TEST_F(AppDelegateTest, OpenAtLoginPassesTheSystemsErrorOn) {
    AppDelegate delegate(freshDefaults(), desktop.seams());
    delegate.setOpenAtLogin(true);
    EXPECT_TRUE(delegate.openAtLogin());
    delegate.setOpenAtLogin(false);
    EXPECT_FALSE(delegate.openAtLogin());

    // From here every setLoginItem throws; openAtLogin reads isLoginItem, which stays false.
    desktop.loginFailure = std::make_error_code(std::errc::permission_denied);
    EXPECT_THROW(delegate.setOpenAtLogin(true), std::system_error);
    EXPECT_FALSE(delegate.openAtLogin());
}

// ---- window opener ---------------------------------------------------------

TEST(WindowOpenerTest, ARequestBeforeRegistrationOnlyWarnsAndActivates) {
    LogCapture log;
    int activations = 0;
    // The callback counts activations; open calls it even when no action is registered.
    WindowOpener opener([&] { ++activations; });
    opener.open(WindowOpener::activity);
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(log.contains("app", "WARNING", "Asked to open window \"activity\" before the opener was registered"));
    // The function field of the log entry records the name the opener logs under.
    EXPECT_EQ(log.entries("app", "WARNING").at(0).function, "open(_:)");
}

TEST(WindowOpenerTest, RegisteredRequestsAreLoggedAndPassedOnUnchecked) {
    LogCapture log;
    int activations = 0;
    WindowOpener opener([&] { ++activations; });
    std::vector<std::string> first, second;
    opener.setAction([&](const std::string& id) { first.push_back(id); });
    // The second registration replaces the first, so only second receives ids.
    opener.setAction([&](const std::string& id) { second.push_back(id); });
    opener.open(WindowOpener::sync);
    opener.open("no-such-window");
    // openSettings goes through the same action with "settings/" and the pane id, and activates
    // like open does: three requests, three activations.
    opener.openSettings(WindowOpener::destinationPane);

    EXPECT_TRUE(first.empty()) << "the last registration wins";
    EXPECT_EQ(second, (std::vector<std::string>{"sync", "no-such-window", "settings/destination"}));
    EXPECT_EQ(activations, 3);
    EXPECT_TRUE(log.contains("app", "INFO", "Opening window \"sync\""));
    EXPECT_TRUE(log.contains("app", "INFO", "Opening window \"no-such-window\""));
}

// ---- tray label -------------------------------------------------------------

TEST(StatusItemLabelTest, EveryShowingRegistersTheOpenerButOnlyTheFirstLaunches) {
    // Clears the process-wide launched state; it is reset again at the end so no later test sees
    // this one's launch.
    StatusItemLabel::resetForTesting();
    WindowOpener opener;
    int launches = 0;
    std::vector<std::string> first, second;
    // Arguments: the opener to register with, the window action, the launch handler, and a null
    // last argument.
    StatusItemLabel one(opener, [&](const std::string& id) { first.push_back(id); }, [&] { ++launches; }, nullptr);
    StatusItemLabel two(opener, [&](const std::string& id) { second.push_back(id); }, [&] { ++launches; }, nullptr);

    // The opener is in place before the launch handling runs.
    one.show(QIcon());
    // show registers the action at once, while the launch handler has not run yet; it runs from
    // the event loop, once in total over three showings of two labels.
    EXPECT_TRUE(opener.hasAction());
    EXPECT_EQ(launches, 0);
    one.show(QIcon());
    two.show(QIcon());
    testing::drainEvents();
    EXPECT_EQ(launches, 1);
    EXPECT_TRUE(StatusItemLabel::hasLaunched());

    // The opener holds the action of the label shown last, two's.
    opener.open(WindowOpener::sync);
    EXPECT_TRUE(first.empty()) << "the label shown last is the one that opens windows";
    EXPECT_EQ(second, (std::vector<std::string>{"sync"}));
    StatusItemLabel::resetForTesting();
}

// ---- login item --------------------------------------------------------------

std::string readShellFile(const fs::path& file) {
    // Reads the whole file byte for byte; a missing file gives an empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PlatformLoginItemTest, RegisteringWritesAnAutostartEntryAndUnregisteringRemovesIt) {
    // The folder is not made beforehand; registerItem has to create it and its parents.
    const auto folder = testing::testHome() / "autostart-test" / "autostart";
    const PlatformLoginItem item(folder, "/opt/Pictavo/Contents/Linux/pictavo");
    EXPECT_FALSE(item.isRegistered());
    EXPECT_NO_THROW(item.unregisterItem()) << "an absent entry is no error";

    item.registerItem();
    EXPECT_TRUE(item.isRegistered());
    const auto text = readShellFile(folder / "pictavo.desktop");
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    // The program path appears as one quoted argument after Exec=.
    EXPECT_NE(text.find("Exec=\"/opt/Pictavo/Contents/Linux/pictavo\"\n"), std::string::npos) << text;

    item.unregisterItem();
    EXPECT_FALSE(item.isRegistered());
    EXPECT_FALSE(fs::exists(folder / "pictavo.desktop"));
}

TEST(PlatformLoginItemTest, TheProgramPathIsOneQuotedArgumentWhateverItHolds) {
    // Each case: double quote, dollar, backquote and backslash get a backslash, then every
    // backslash is doubled again. So a lone backslash becomes four, and a quote becomes two
    // backslashes and the quote. A percent sign is doubled, and a newline turns into a space.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/a b/pictavo", R"("/home/a b/pictavo")"},
        {"/x/\"q\"/p", R"("/x/\\"q\\"/p")"},
        {"/x/$HOME/`id`/p", R"("/x/\\$HOME/\\`id\\`/p")"},
        {"/x/back\\slash", R"("/x/back\\\\slash")"},
        {"/x/100%/p", R"("/x/100%%/p")"},
        {"/x/line\nExec=evil", R"("/x/line Exec=evil")"},
    };
    for (const auto& [path, quoted] : cases) {
        EXPECT_EQ(PlatformLoginItem::quoteExecArgument(path), quoted) << path;
        const auto entry = PlatformLoginItem::entryText(path);
        // Whatever the path holds, the entry has seven newlines, so a newline in the path cannot
        // add a line of its own.
        EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), 7) << "no line of the entry can be injected";
    }
}

TEST(PlatformLoginItemTest, AFolderThatCannotBeMadeThrows) {
    const auto blocker = testing::testHome() / "autostart-blocked";
    // A regular file where the parent folder should be makes creating the autostart folder fail,
    // which registerItem reports as std::system_error.
    std::ofstream(blocker) << "a file, not a folder";
    const PlatformLoginItem item(blocker / "autostart", "/usr/bin/pictavo");
    EXPECT_THROW(item.registerItem(), std::system_error);
}

}  // namespace
}  // namespace tavo
