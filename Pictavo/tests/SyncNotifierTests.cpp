// LogCapture first: Qt's `emit` macro would eat its members' names.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/Models/SyncNotifier.hpp"

#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoService/tests/EngineTestSupport.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

using testing::processEventsUntil;
using Status = SyncNotifier::Status;

// A notification centre that answers at once from what the test set.
class FakeNotificationCenter final : public NotificationCenter {
public:
    // Answers synchronously with platformStatus and counts each read.
    void authorizationStatus(std::function<void(int)> done) override {
        ++statusReads;
        done(platformStatus);
    }
    // Counts every request. When holding, it keeps the callback unanswered. Otherwise an error
    // answers false with that error and leaves the status alone, and a grant sets the status to
    // authorized before answering.
    void requestAuthorization(std::function<void(bool, std::optional<std::string>)> done) override {
        ++requests;
        if (holdRequests) {
            heldRequest = std::move(done);
            return;
        }
        if (requestError) return done(false, requestError);
        if (grant) platformStatus = authorized;
        done(grant, std::nullopt);
    }
    // Records the request even when addError is set, then reports addError, where nullopt means
    // success.
    void add(const Request& request, std::function<void(std::optional<std::string>)> done) override {
        posted.push_back(request);
        done(addError);
    }
    void setActivationHandler(std::function<void(std::string)>) override {}

    // By default the fake is authorized, grants requests and reports no errors.
    int platformStatus = authorized;
    bool grant = true;
    std::optional<std::string> requestError;
    std::optional<std::string> addError;
    int statusReads = 0;
    int requests = 0;
    // When set, a request waits for the test to answer it through heldRequest.
    bool holdRequests = false;
    std::function<void(bool, std::optional<std::string>)> heldRequest;
    std::vector<Request> posted;
};

class SyncNotifierTest : public ::testing::Test {
protected:
    // A new notifier reads the platform status. The wait for that read makes status() reflect
    // platformStatus. The app counts as active only while appActive is set, which it is not by
    // default.
    void makeNotifier() {
        notifier = std::make_unique<SyncNotifier>(*fixture.engine, center, defaults);
        notifier->setApplicationActiveProvider([this] { return appActive; });
        ASSERT_TRUE(processEventsUntil([&] { return center->statusReads > 0; }));
    }

    // Every record here has id run-1, camera Studio and destination Photos.
    RunRecord run(RunRecord::Kind kind, RunRecord::Outcome outcome, std::int64_t imported = 0, std::int64_t failures = 0,
                  std::int64_t warnings = 0) {
        RunRecord r("run-1", kind, "key", "Studio", "dest|1", "Photos", Date{}, Date{}, std::move(outcome));
        r.imported = imported;
        r.failures = failures;
        r.warnings = warnings;
        return r;
    }

    // Waits for notify's completion callback, which comes whether or not anything was posted.
    void notify(const RunRecord& r) {
        bool done = false;
        notifier->notify(r, [&] { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
    }

    testing::EngineFixture fixture;
    std::shared_ptr<FakeNotificationCenter> center = std::make_shared<FakeNotificationCenter>();
    // A unique file per fixture keeps the stored switch from leaking between tests. A notifier
    // rebuilt within one test reads the same file.
    std::shared_ptr<UserDefaults> defaults = 
        std::make_shared<UserDefaults>(testing::testHome() / ("notifier-" + UUID::random().uuidString() + ".json"));
    bool appActive = false;
    std::unique_ptr<SyncNotifier> notifier;
};

TEST(SyncNotifierTexts, AnnouncementOfEachKindOfRun) {
    // Every record gets removed 5 and kept 20; only the review bodies use them.
    const auto make = [](RunRecord::Kind kind, RunRecord::Outcome outcome, std::int64_t imported, std::int64_t failures,
                         std::int64_t warnings, std::optional<CameraPowerOff> powerOff) {
        RunRecord r("r", kind, "key", "Studio", "dest|1", "Photos", Date{}, Date{}, std::move(outcome));
        r.imported = imported;
        r.failures = failures;
        r.warnings = warnings;
        r.cameraPowerOff = std::move(powerOff);
        r.removed = 5;
        r.kept = 20;
        return r;
    };
    using K = RunRecord::Kind;
    using O = RunRecord::Outcome;
    struct Case {
        RunRecord run;
        bool active;
        std::optional<RunAnnouncement> expected;
    };
    // The cases show these rules: a cancelled run gets no announcement. A clean import or review
    // while the app is active gets none. Failures add "with problems" and a sound, while warnings
    // add "to check" without a sound. The camera power-off result picks the closing sentence.
    const std::vector<Case> cases = {
        {make(K::sync, O::finished(), 0, 0, 0, std::nullopt), true,
         RunAnnouncement{"Studio synced", "Nothing new to import. Remember to turn off the camera.", false}},
        {make(K::sync, O::finished(), 0, 3, 0, CameraPowerOff::turnedOff()), false,
         RunAnnouncement{"Studio: synced with problems",
                         "No new items were imported, 3 failed. The camera has been turned off.", true}},
        {make(K::sync, O::finished(), 1, 0, 0, std::nullopt), true,
         RunAnnouncement{"Studio synced", "1 new item added to Photos. Remember to turn off the camera.", false}},
        {make(K::import, O::finished(), 2, 0, 2, CameraPowerOff::failed("busy")), false,
         RunAnnouncement{"Studio synced",
                         "2 new items added to Photos, 2 to check. The camera could not be turned off; remember to turn it off.",
                         false}},
        {make(K::sync, O::finished(), 0, 0, 2, CameraPowerOff::turnedOff()), true,
         RunAnnouncement{"Studio synced", "Nothing new to import, 2 to check. The camera has been turned off.", false}},
        {make(K::import, O::finished(), 4, 0, 0, std::nullopt), true, std::nullopt},
        {make(K::revert, O::finished(), 0, 0, 0, std::nullopt), true, std::nullopt},
        {make(K::revert, O::finished(), 0, 0, 0, std::nullopt), false,
         RunAnnouncement{"Studio: review finished", "5 removed from Photos, 20 kept", false}},
        {make(K::import, O::finished(), 1, 1, 0, std::nullopt), true,
         RunAnnouncement{"Studio: synced with problems",
                         "1 new item added to Photos, 1 failed. Remember to turn off the camera.", true}},
        {make(K::revert, O::failed("Photos said no."), 0, 0, 0, std::nullopt), true,
         RunAnnouncement{"Studio: review failed", "Photos said no.", true}},
        {make(K::import, O::failed("Lost the camera."), 0, 0, 0, std::nullopt), true,
         RunAnnouncement{"Studio: sync failed", "Lost the camera.", true}},
        {make(K::sync, O::cancelled(), 3, 4, 0, std::nullopt), false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The switch is on, the status allowed, and only the app's active flag varies per case.
        const auto decision = decideAnnouncement(c.run, true, Status::allowed, c.active);
        ASSERT_EQ(decision.announcement.has_value(), c.expected.has_value()) << rawValue(c.run.kind);
        if (!c.expected) continue;
        EXPECT_EQ(decision.announcement->title, c.expected->title);
        EXPECT_EQ(decision.announcement->body, c.expected->body);
        EXPECT_EQ(decision.announcement->playsSound, c.expected->playsSound) << c.expected->title;
    }
}

TEST(SyncNotifierTexts, PlatformStatusMapping) {
    // Values 2 to 4 all count as allowed; 5 and -1 fall outside the listed values and map to
    // unknown.
    const std::vector<std::pair<int, Status>> cases = {
        {0, Status::notAsked}, {1, Status::denied}, {2, Status::allowed}, {3, Status::allowed},
        {4, Status::allowed},  {5, Status::unknown}, {-1, Status::unknown}};
    for (const auto& [value, status] : cases) EXPECT_EQ(statusFromPlatform(value), status) << value;
}

TEST_F(SyncNotifierTest, AnnouncesOnlyWhenSwitchedOnAndAllowed) {
    testing::LogCapture logs;
    makeNotifier();
    EXPECT_EQ(notifier->status(), Status::allowed);
    // Creating the notifier logs the status as its raw value and its name.
    EXPECT_TRUE(logs.contains("notifications", "INFO", "Notification authorization: 2 (allowed)"));

    // With the switch off, nothing is posted, and a debug line gives the reason along with the
    // status.
    notifier->setEnabled(false);
    notify(run(RunRecord::Kind::sync, RunRecord::Outcome::finished()));
    EXPECT_TRUE(center->posted.empty());
    EXPECT_TRUE(logs.contains("notifications", "DEBUG", "No notification for run run-1: notifications off, status allowed"));

    notifier->setEnabled(true);
    // Each status that is not allowed is refreshed in turn, then a failed run, which is otherwise
    // announced, is sent. Nothing is posted.
    for (int platform : {NotificationCenter::denied, NotificationCenter::notDetermined, -1}) {
        center->platformStatus = platform;
        bool done = false;
        notifier->refreshStatus([&] { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        notify(run(RunRecord::Kind::sync, RunRecord::Outcome::failed("x")));
    }
    EXPECT_TRUE(center->posted.empty());

    center->platformStatus = NotificationCenter::authorized;
    bool done = false;
    notifier->refreshStatus([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    // Switched on and allowed: the post uses the run id as its identifier and as userInfo runID.
    // One import with no failures plays no sound.
    notify(run(RunRecord::Kind::sync, RunRecord::Outcome::finished(), 1));
    ASSERT_EQ(center->posted.size(), 1u);
    const auto& posted = center->posted.front();
    EXPECT_EQ(posted.identifier, "run-1");
    EXPECT_EQ(posted.userInfo, (std::map<std::string, std::string>{{"runID", "run-1"}}));
    EXPECT_FALSE(posted.playsSound);
    EXPECT_TRUE(logs.contains("notifications", "INFO",
                              "Posted notification for run run-1: Studio synced: 1 new item added to Photos. Remember to turn "
                              "off the camera."));

    // A failing add is logged as an ERROR naming the run and the error text.
    center->addError = "The notification service went away.";
    notify(run(RunRecord::Kind::sync, RunRecord::Outcome::finished(), 1));
    EXPECT_TRUE(logs.contains("notifications", "ERROR",
                              "Could not post a notification for run run-1: The notification service went away."));
}

TEST_F(SyncNotifierTest, TheSwitchIsStoredOnEveryWriteAndLoggedOnChange) {
    testing::LogCapture logs;
    makeNotifier();
    // A key that was never written reads as on. Writing true stores the key but logs nothing,
    // since the value did not change.
    EXPECT_TRUE(notifier->isEnabled());  // absent means on
    notifier->setEnabled(true);
    EXPECT_TRUE(defaults->contains("Pictavo.notifyOnSync"));
    EXPECT_TRUE(logs.entries("notifications", "INFO").size() == 1u);  // only the status line
    notifier->setEnabled(false);
    EXPECT_TRUE(logs.contains("notifications", "INFO", "Sync notifications switched off by the user"));
    EXPECT_FALSE(defaults->boolForKey("Pictavo.notifyOnSync"));

    // A rebuilt notifier reads the stored false from the same defaults file.
    notifier.reset();
    makeNotifier();
    EXPECT_FALSE(notifier->isEnabled());
}

TEST_F(SyncNotifierTest, AsksForPermissionOnlyWhenACameraIsSetUpAndTheEngineIsOn) {
    testing::LogCapture logs;
    center->platformStatus = NotificationCenter::notDetermined;
    makeNotifier();
    // With no camera set up, switching the engine on sends no permission request.
    fixture.engine->setEnabled(true);  // no camera yet: enabledChanged(true) asks nothing
    ASSERT_TRUE(processEventsUntil([&] { return center->statusReads >= 1; }));
    testing::drainEvents();
    EXPECT_EQ(center->requests, 0);

    // Adding the first camera while the status is notAsked triggers one request. The fake grants
    // it, so the status becomes allowed.
    fixture.registerCamera("Studio");  // camerasChanged while not asked yet
    ASSERT_TRUE(processEventsUntil([&] { return center->requests == 1; })) << logs.dump("notifications");
    ASSERT_TRUE(processEventsUntil([&] { return notifier->status() == Status::allowed; }));
    EXPECT_TRUE(logs.contains("notifications", "NOTICE", "Asking the desktop for notification permission"));
    EXPECT_TRUE(logs.contains("notifications", "NOTICE", "Notification permission answered: allowed"));

    // Allowed now: a change of cameras asks nothing more.
    fixture.store->add(ConfiguredCamera{testing::makeCameraConfiguration("Garden", "00:11:22:33:44:66"), SyncSettings{}, Date{}});
    testing::drainEvents();
    EXPECT_EQ(center->requests, 1);
}

TEST_F(SyncNotifierTest, ARequestStillOutIsNotAskedAgain) {
    center->platformStatus = NotificationCenter::notDetermined;
    center->holdRequests = true;
    makeNotifier();
    notifier->setEnabled(true);
    int answered = 0;
    // The first call's request is held. The second call completes at once without asking, because
    // a request is still out.
    notifier->requestIfNeeded([&] { ++answered; });
    notifier->requestIfNeeded([&] { ++answered; });
    ASSERT_TRUE(processEventsUntil([&] { return answered == 1 && center->heldRequest != nullptr; }));
    EXPECT_EQ(center->requests, 1);

    center->platformStatus = NotificationCenter::authorized;
    // Answering the held request completes the first call, with still only one request sent, and
    // the status is now allowed.
    center->heldRequest(true, std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return answered == 2; }));
    EXPECT_EQ(center->requests, 1);
    EXPECT_EQ(notifier->status(), Status::allowed);
}

TEST_F(SyncNotifierTest, RequestIfNeededAsksOnlyWhenNotAskedAndSwitchedOn) {
    testing::LogCapture logs;
    center->platformStatus = NotificationCenter::notDetermined;
    makeNotifier();
    // With the switch off, requestIfNeeded completes without asking.
    notifier->setEnabled(false);
    bool done = false;
    notifier->requestIfNeeded([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(center->requests, 0);

    notifier->setEnabled(true);
    // A refused request leaves the status at notAsked and is logged as an ERROR.
    center->requestError = "The service refused.";
    done = false;
    notifier->requestIfNeeded([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(center->requests, 1);
    EXPECT_EQ(notifier->status(), Status::notAsked);
    EXPECT_TRUE(logs.contains("notifications", "ERROR", "Notification authorization failed: The service refused."));
}

TEST_F(SyncNotifierTest, ARunRecordedByTheEngineIsAnnounced) {
    makeNotifier();
    auto source = fixture.registerCamera("Studio");
    const auto id = fixture.store->cameras().front().id();
    const auto day = testing::makeDayGroup(DayKey{2025, 3, 7}, 1);
    source->addGroup(day, {testing::makeAsset("A.JPG", day)});
    fixture.engine->setEnabled(true);
    // A real import through the engine. Draining the stream runs it to the end, and the notifier
    // learns of the recorded run from the engine. The body names the fixture's destination.
    fixture.engine->connect(id);
    ImportRunOptions options;
    options.selection = ImportSelection::everything();
    auto stream = fixture.engine->runImport(id, options);
    while (stream.next()) {
    }
    ASSERT_TRUE(processEventsUntil([&] { return !center->posted.empty(); }));
    const auto& posted = center->posted.back();
    EXPECT_EQ(posted.title, "Studio synced");
    EXPECT_EQ(posted.body, "1 new item added to Test Destination. Remember to turn off the camera.");
    EXPECT_EQ(posted.userInfo.at("runID"), posted.identifier);
}

TEST_F(SyncNotifierTest, TestNotification) {
    testing::LogCapture logs;
    center->platformStatus = NotificationCenter::denied;
    // Denied: the test post is skipped, with a NOTICE naming the status.
    makeNotifier();
    bool done = false;
    notifier->postTest([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(center->posted.empty());
    EXPECT_TRUE(logs.contains("notifications", "NOTICE", "Test notification not posted: status is denied"));

    // The switch is not consulted.
    notifier->setEnabled(false);
    // The status changes without refreshStatus, and the post still goes out, so postTest reads the
    // status anew. The switch being off does not stop it.
    center->platformStatus = NotificationCenter::authorized;
    done = false;
    notifier->postTest([&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    ASSERT_EQ(center->posted.size(), 1u);
    const auto& test = center->posted.front();
    // The identifier is "test-" followed by a UUID; substr(5) skips that five-character prefix.
    EXPECT_EQ(test.identifier.rfind("test-", 0), 0u);
    EXPECT_TRUE(UUID::fromString(test.identifier.substr(5)).has_value());
    EXPECT_EQ(test.title, "Pictavo test");
    EXPECT_EQ(test.body, "Notifications are working. Tap to open Activity.");
    EXPECT_EQ(test.userInfo.at("runID"), "test");
    EXPECT_TRUE(logs.contains("notifications", "NOTICE", "Test notification posted"));
}

TEST_F(SyncNotifierTest, OpenSettingsGoesThroughTheShellsSeam) {
    makeNotifier();
    int opened = 0;
    // Without the settings seam the call does nothing. Once the seam is set, each call invokes it
    // once.
    notifier->openSystemSettings();  // no seam: nothing happens
    notifier->setOpenNotificationSettings([&] { ++opened; });
    notifier->openSystemSettings();
    EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace tavo
