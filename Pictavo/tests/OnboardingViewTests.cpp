/*
 * Drives the Welcome window through its real widgets with QTest and checks what finishing it
 * leaves behind: the dismissed key in UserDefaults, the Settings pane the model was asked for, and
 * how often each injected seam ran. WelcomeFixture builds real destination and settings models,
 * points a ViewEnvironment at them and swaps the application's outside effects for counters.
 * make() creates the view and must run before continueButton() or any other lookup into it. Most
 * tests finish the window by Continue, Return or close and then compare counters. One test passes
 * no seams and gives the environment a real AppDelegate and WindowOpener instead, so the view has
 * to use those.
 */
#include "Pictavo/Views/OnboardingView.hpp"

#include "Pictavo/AppDelegate.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Models/WelcomeTexts.hpp"
#include "Pictavo/Views/ViewEnvironment.hpp"
#include "Pictavo/WindowOpener.hpp"
#include "Pictavo/tests/DestinationTestSupport.hpp"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tavo {
namespace {

using testing::DestinationFixture;
using testing::drainEvents;
using testing::processEventsUntil;
using testing::saveScreenshot;
using Readiness = DestinationModel::Readiness;

// The Welcome window over real models, with the application's outside
// effects recorded.
struct WelcomeFixture {
    // makeModel() runs first in the constructor because SettingsModel is built from
    // destination.engine on the next line.
    DestinationFixture destination;
    std::unique_ptr<SettingsModel> settings;
    std::shared_ptr<UserDefaults> defaults;
    ViewEnvironment env;
    // Each seam bumps one of these counters; quitting is read by the isQuitting seam only at the
    // moment the window closes.
    int settingsOpened = 0;
    int activated = 0;
    bool quitting = false;
    // Declared last so it is destroyed first, before the models that env points at through raw
    // pointers.
    std::unique_ptr<OnboardingView> view;

    WelcomeFixture() {
        destination.makeModel();
        settings = std::make_unique<SettingsModel>(*destination.engine);
        // The defaults file sits under the destination fixture's root, next to the rest of that
        // fixture's files.
        defaults = std::make_shared<UserDefaults>(destination.root / "defaults.json");
        env.destination = destination.model.get();
        env.settings = settings.get();
    }

    // With withSeams false, Seams stays empty; the default-behaviour test uses this. A second call
    // replaces the earlier view.
    OnboardingView& make(bool withSeams = true) {
        OnboardingView::Seams seams;
        if (withSeams) {
            seams.openSettings = [this] { ++settingsOpened; };
            seams.activate = [this] { ++activated; };
            seams.isQuitting = [this] { return quitting; };
        }
        view = std::make_unique<OnboardingView>(env, defaults, seams);
        return *view;
    }

    // An absent key reads as false, which the opening ASSERT_FALSE in the Continue test relies on.
    bool dismissed() const { return defaults->boolForKey(welcome::dismissedKey); }
    // Looks the button up by its object name; view must already exist, so call make() first.
    QPushButton* continueButton() const { return view->findChild<QPushButton*>("continueButton"); }
};

TEST(OnboardingViewTests, ContinueRecordsTheWelcomeAndHandsOverToCameras) {
    WelcomeFixture fixture;
    auto& view = fixture.make();
    view.show();
    ASSERT_FALSE(fixture.dismissed());

    QTest::mouseClick(fixture.continueButton(), Qt::LeftButton);
    EXPECT_TRUE(fixture.dismissed());
    EXPECT_EQ(fixture.settings->requestedPane(), SettingsModel::Pane::cameras);
    EXPECT_EQ(fixture.settingsOpened, 1);
    EXPECT_EQ(fixture.activated, 1);
    EXPECT_FALSE(view.isVisible());  // the window closed
    EXPECT_TRUE(view.hasFinished());

    // The window closing after Continue does not hand over a second time.
    drainEvents();
    EXPECT_EQ(fixture.settingsOpened, 1);
}

TEST(OnboardingViewTests, ReturnActsAsContinue) {
    WelcomeFixture fixture;
    auto& view = fixture.make();
    view.show();
    view.activateWindow();
    // The window must be active before the key click, or Return would not reach it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));

    QTest::keyClick(&view, Qt::Key_Return);
    EXPECT_TRUE(fixture.dismissed());
    EXPECT_EQ(fixture.settingsOpened, 1);
    EXPECT_FALSE(view.isVisible());
}

TEST(OnboardingViewTests, ClosingTheWindowHasTheSameLastingEffect) {
    WelcomeFixture fixture;
    auto& view = fixture.make();
    view.show();

    view.close();
    EXPECT_TRUE(fixture.dismissed());
    EXPECT_EQ(fixture.settings->requestedPane(), SettingsModel::Pane::cameras);
    EXPECT_EQ(fixture.settingsOpened, 1);
    EXPECT_EQ(fixture.activated, 1);
}

TEST(OnboardingViewTests, QuittingWithTheWindowOpenWritesNothingAndOpensNothing) {
    WelcomeFixture fixture;
    auto& view = fixture.make();
    view.show();

    // Set before close() so the isQuitting seam answers true while the window closes.
    fixture.quitting = true;
    view.close();
    EXPECT_FALSE(fixture.dismissed());
    EXPECT_FALSE(fixture.defaults->contains(welcome::dismissedKey));
    // requestedPane() is empty here: no pane was asked for.
    EXPECT_FALSE(fixture.settings->requestedPane());
    EXPECT_EQ(fixture.settingsOpened, 0);
}

TEST(OnboardingViewTests, TheDelegatesQuittingFlagIsHonouredByDefault) {
    WelcomeFixture fixture;
    AppDelegateSeams delegateSeams;
    // No-op delegate seams, so building a real AppDelegate touches nothing on the platform.
    delegateSeams.setActivationPolicy = [](ActivationPolicy) {};
    delegateSeams.activateIgnoringOtherApps = [] {};
    delegateSeams.replyToTerminate = [] {};
    delegateSeams.flushLog = [] {};
    delegateSeams.setLoginItem = [](bool) {};
    delegateSeams.isLoginItem = [] { return false; };
    AppDelegate delegate(fixture.defaults, delegateSeams);
    std::vector<std::string> opened;
    WindowOpener opener([] {});
    // Records each window identifier the opener is asked for instead of opening anything.
    opener.setAction([&](const std::string& identifier) { opened.push_back(identifier); });
    fixture.env.appDelegate = &delegate;
    fixture.env.windowOpener = &opener;

    // No seams: the view must take the quitting flag and the hand-over from env.appDelegate and
    // env.windowOpener.
    auto& view = fixture.make(/*withSeams=*/false);
    view.show();
    QTest::mouseClick(fixture.continueButton(), Qt::LeftButton);
    EXPECT_EQ(opened, std::vector<std::string>{"settings"});

    view.show();
    // Puts the delegate into its terminating state, which the view should read as quitting.
    delegate.applicationShouldTerminate();
    ASSERT_TRUE(delegate.isTerminating());
    // The key was written by the first Continue; removing it lets the check below show that this
    // close wrote nothing.
    fixture.defaults->removeObject(welcome::dismissedKey);
    view.close();
    EXPECT_FALSE(fixture.dismissed());
    EXPECT_EQ(opened.size(), 1u);
}

TEST(OnboardingViewTests, EveryShowingCanBeFinishedOnce) {
    WelcomeFixture fixture;
    auto& view = fixture.make();
    view.show();
    QTest::mouseClick(fixture.continueButton(), Qt::LeftButton);
    ASSERT_EQ(fixture.settingsOpened, 1);

    // Shown again later (launch with "--show-welcome"): finishing it again
    // opens Settings again; the key simply stays true.
    view.show();
    // Showing the window again resets the finished state, so it can be finished a second time.
    EXPECT_FALSE(view.hasFinished());
    view.close();
    EXPECT_EQ(fixture.settingsOpened, 2);
    EXPECT_TRUE(fixture.dismissed());
}

TEST(OnboardingViewTests, ShowingTheWindowChecksTheDestination) {
    WelcomeFixture fixture;
    // Photos access is granted up front so the check started by show() can reach ready.
    fixture.destination.setPhotosStatus(PhotoAuthorizationStatus::authorized);
    auto& view = fixture.make();
    // Before show() nothing has been checked yet.
    ASSERT_EQ(fixture.destination.model->readiness(), Readiness::unknown());

    view.show();
    // Polls the event loop until the check that show() started has finished.
    ASSERT_TRUE(processEventsUntil([&] { return fixture.destination.model->readiness() == Readiness::ready(); }));
    drainEvents();
    saveScreenshot(view, "welcome-window");
}

TEST(OnboardingViewTests, ContinueWorksWhateverTheChooserShows) {
    WelcomeFixture fixture;
    // Saving the destination fails from here on, so select() below leaves an error on the model.
    fixture.destination.breakStore();
    auto& view = fixture.make();
    view.show();
    fixture.destination.model->select(ImportDestinationKind{"apple.photos"});  // fails to save
    ASSERT_TRUE(fixture.destination.model->error());
    drainEvents();
    saveScreenshot(view, "welcome-window-with-error");

    // The chooser's error does not disable Continue.
    EXPECT_TRUE(fixture.continueButton()->isEnabled());
    QTest::mouseClick(fixture.continueButton(), Qt::LeftButton);
    EXPECT_TRUE(fixture.dismissed());
}

TEST(OnboardingViewTests, TheTextsAreTheWelcomes) {
    WelcomeFixture fixture;
    auto& view = fixture.make();
    // Finds a label by object name and returns its text; a missing name would dereference null.
    const auto label = [&](const char* name) { return view.findChild<QLabel*>(name)->text().toStdString(); };
    EXPECT_EQ(view.windowTitle(), "Welcome");
    EXPECT_EQ(label("title"), "Welcome to Pictavo");
    EXPECT_EQ(label("introduction"),
              "Pictavo copies new photos from your camera to your computer over Wi-Fi. It runs from the system tray.");
    EXPECT_EQ(label("destinationHeading"), "Where should photos go?");
    EXPECT_EQ(label("destinationHint"), "You can skip this and choose later in Settings.");
    EXPECT_EQ(label("nextStep"), "Next, add your camera.");
    EXPECT_EQ(fixture.continueButton()->text(), "Continue");
    // The chooser's own label is replaced by the heading.
    EXPECT_FALSE(view.findChild<QLabel*>("groupLabel")->isVisibleTo(&view));
}

}  // namespace
}  // namespace tavo
