// Included first: it names a method `emit`, which Qt's headers define away.
#include "tests/support/LogCapture.hpp"

#include "Pictavo/Models/UpdateModel.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace tavo::testing {
namespace {

// An updater that records what the model asks of it and lets the test play
// the updater's side.
class FakeUpdater final : public Updater {
public:
    // State held by both the fixture and the fake. The model owns the FakeUpdater, so the test
    // reads the counters and plays the updater's side through this object.
    struct Shared {
        std::mutex mutex;
        bool automatic = true;
        // Counts calls to setAutomaticallyChecksForUpdates, so a test can tell whether the model
        // wrote the setting back.
        int writes = 0;
        int checks = 0;
        bool canCheck = true;
        // The handler the model registers; calling it mimics a change made in the updater's own
        // interface.
        std::function<void(bool)> observer;
        // Set only by a start that succeeds; announceUpdate and the abort test dereference it, so
        // they need one.
        UpdaterDelegate* delegate = nullptr;
    };

    // With fails set, start throws, and the model is expected to keep its startup error text.
    FakeUpdater(std::shared_ptr<Shared> shared, bool fails) : shared_(std::move(shared)), fails_(fails) {}

    void start(UpdaterDelegate& delegate) override {
        if (fails_) throw std::runtime_error("feed unreachable");
        shared_->delegate = &delegate;
    }
    bool automaticallyChecksForUpdates() const override { return shared_->automatic; }
    void setAutomaticallyChecksForUpdates(bool enabled) override {
        shared_->automatic = enabled;
        ++shared_->writes;
    }
    void observeAutomaticChecks(std::function<void(bool)> handler) override { shared_->observer = std::move(handler); }
    bool canCheckForUpdates() const override { return shared_->canCheck; }
    void checkForUpdates() override { ++shared_->checks; }

private:
    std::shared_ptr<Shared> shared_;
    bool fails_;
};

class UpdateModelTest : public ::testing::Test {
protected:
    // Builds a model wired to the fixture. Alerts are recorded as "title: text" and questions as
    // four parts joined by "|". ask answers stopAndInstall_. isBusy answers true while
    // busyAnswers_ was above zero before it counts down: with 3 it gives true, true, true, then
    // false from then on.
    std::unique_ptr<UpdateModel> make(bool fails = false) {
        UpdateModel::Options options;
        options.clock = clock_;
        options.showAlert = [this](const std::string& title, const std::string& text) {
            alerts_.push_back(title + ": " + text);
        };
        options.ask = [this](const std::string& message, const std::string& information, const std::string& first,
                             const std::string& second) {
            questions_.push_back(message + "|" + information + "|" + first + "|" + second);
            return stopAndInstall_;
        };
        options.isBusy = [this] {
            // The lock lets events() read the list while the model's callbacks add to it.
            std::lock_guard lock(mutex_);
            events_.push_back("isBusy");
            return busyAnswers_-- > 0;
        };
        options.shutdown = [this] {
            std::lock_guard lock(mutex_);
            events_.push_back("shutdown");
        };
        // The fake shares updater_, so every change the model makes shows up in the fixture.
        return std::make_unique<UpdateModel>(nullptr, std::make_unique<FakeUpdater>(updater_, fails), options);
    }

    // Plays the updater announcing a downloaded update; returns its answer.
    bool announceUpdate() {
        // The install callback only records "install". The model runs it when it decides to
        // install, and the bool is the model's answer to the updater.
        return updater_->delegate->shouldPostponeRelaunch([this] {
            std::lock_guard lock(mutex_);
            events_.push_back("install");
        });
    }

    std::vector<std::string> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    // The number of times the model asked isBusy.
    std::size_t busyLooks() {
        std::size_t n = 0;
        for (const auto& e : events()) n += e == "isBusy" ? 1 : 0;
        return n;
    }
    bool installed() {
        for (const auto& e : events()) {
            if (e == "install") return true;
        }
        return false;
    }

    LogCapture logs;
    // Time moves only when a test advances it, so a wait of the model's ends only on
    // clock_->advance.
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(Date{});
    std::shared_ptr<FakeUpdater::Shared> updater_ = std::make_shared<FakeUpdater::Shared>();
    std::vector<std::string> alerts_;
    std::vector<std::string> questions_;
    bool stopAndInstall_ = false;
    std::mutex mutex_;
    int busyAnswers_ = 0;
    std::vector<std::string> events_;
};

// A start that throws leaves automatic checks off. A manual check then shows the stored text as an
// alert, never reaches the updater, and logs exactly one error. A model built with no updater
// reports the same text.
TEST_F(UpdateModelTest, AFailedStartKeepsTheTextAndEveryCheckShowsIt) {
    auto model = make(true);
    EXPECT_EQ(model->startupError(), UpdateModel::kStartupErrorText);
    EXPECT_FALSE(model->automaticallyChecks());
    model->checkForUpdates();
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], "Pictavo Updates: The update service could not start. Restart Pictavo and try again.");
    EXPECT_EQ(updater_->checks, 0);
    EXPECT_EQ(logs.entries("updates", "ERROR").size(), 1u);

    UpdateModel withoutUpdater(nullptr, nullptr);
    EXPECT_EQ(withoutUpdater.startupError(), UpdateModel::kStartupErrorText);
}

// When canCheck is false, the check is not passed on, and the alert points to the window already
// open.
TEST_F(UpdateModelTest, ChecksRunOnlyWhenTheUpdaterCanCheck) {
    auto model = make();
    EXPECT_FALSE(model->startupError());
    model->checkForUpdates();
    EXPECT_EQ(updater_->checks, 1);
    EXPECT_TRUE(alerts_.empty());

    updater_->canCheck = false;
    model->checkForUpdates();
    EXPECT_EQ(updater_->checks, 1);
    ASSERT_EQ(alerts_.size(), 1u);
    EXPECT_EQ(alerts_[0], "Pictavo Updates: An update check is already in progress. Check the open update window.");
}

// Switching off writes to the updater once. A change the updater reports through the observer
// reaches the model asynchronously, so the test pumps events and then sees that writes is still 1.
TEST_F(UpdateModelTest, TheSwitchAndTheUpdatersSettingFollowEachOtherWithoutFeedback) {
    auto model = make();
    EXPECT_TRUE(model->automaticallyChecks());

    model->setAutomaticallyChecks(false);
    EXPECT_FALSE(updater_->automatic);
    EXPECT_EQ(updater_->writes, 1);

    // Changed inside the updater's own interface: the model follows, writing nothing back.
    updater_->automatic = true;
    updater_->observer(true);
    ASSERT_TRUE(processEventsUntil([&] { return model->automaticallyChecks(); }));
    EXPECT_EQ(updater_->writes, 1);
}

// busyAnswers_ is 0, so the first look finds the engine idle: shutdown and install follow, and
// nothing is asked.
TEST_F(UpdateModelTest, AnIdleEngineIsShutDownAndTheUpdateInstalledWithoutAsking) {
    auto model = make();
    EXPECT_TRUE(announceUpdate());
    ASSERT_TRUE(processEventsUntil([&] { return installed(); }));
    EXPECT_EQ(events(), (std::vector<std::string>{"isBusy", "shutdown", "install"}));
    EXPECT_TRUE(questions_.empty());
}

// One busy answer leads to the question. Answering Stop and Install shuts down without looking
// again, so isBusy appears only once.
TEST_F(UpdateModelTest, StopAndInstallShutsTheRunningImportDownFirst) {
    auto model = make();
    busyAnswers_ = 1;
    stopAndInstall_ = true;
    announceUpdate();
    ASSERT_TRUE(processEventsUntil([&] { return installed(); }));
    EXPECT_EQ(events(), (std::vector<std::string>{"isBusy", "shutdown", "install"}));
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0],
              "Stop the current import and install the update?|Pictavo will finish stopping the import before it "
              "restarts. You can sync again after the update.|Stop and Install|Install After Import");
}

// Four looks in all: the first (busy) leads to the question, the second comes right after it, the
// third and fourth come a second apart, and the fourth finds the engine idle.
TEST_F(UpdateModelTest, InstallAfterImportWaitsUntilTheEngineIsIdle) {
    auto model = make();
    busyAnswers_ = 3;  // the question's look, then busy twice more
    stopAndInstall_ = false;
    announceUpdate();
    ASSERT_TRUE(processEventsUntil([&] { return !questions_.empty(); }));
    // The first look comes right after the question; each later one a second after the one before.
    for (std::size_t looks = 2; looks <= 3; ++looks) {
        ASSERT_TRUE(processEventsUntil([&] { return busyLooks() == looks; }));
        // Waiting for a sleeper on the clock makes the one-second advance land while the model's
        // wait is pending.
        ASSERT_TRUE(clock_->waitForSleepers(1));
        EXPECT_FALSE(installed());
        clock_->advance(std::chrono::seconds(1));
    }
    ASSERT_TRUE(processEventsUntil([&] { return installed(); }));
    EXPECT_EQ(events(), (std::vector<std::string>{"isBusy", "isBusy", "isBusy", "isBusy", "shutdown", "install"}));
}

TEST_F(UpdateModelTest, AnAbortedCheckIsLoggedWithItsCode) {
    auto model = make();
    // The code is passed through into a warning; drainEvents delivers whatever the abort posted
    // before the log is checked.
    updater_->delegate->updaterDidAbort(4005);
    drainEvents();
    EXPECT_TRUE(logs.contains("updates", "WARNING", "The software updater ended an update check with code 4005"));
}

}  // namespace
}  // namespace tavo::testing
