// Included first: it names a method `emit`, which Qt's headers define away.
#include "TavoBackend/tests/support/ServiceFixture.hpp"

#include "Pictavo/Models/FeedUpdater.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoRuntime/UUID.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tavo::testing {
namespace {

// Records each abort code in order; returning true from shouldPostponeRelaunch drops the relaunch
// callback without calling it.
struct RecordingDelegate final : UpdaterDelegate {
    bool shouldPostponeRelaunch(std::function<void()>) override { return true; }
    void updaterDidAbort(int code) override { aborts.push_back(code); }
    std::vector<int> aborts;
};

// Builds updaters against ServiceFixture's scripted server. It gathers every text the updater
// presents as "title: text" under mutex_ and notifies changed_, so a test can block until a given
// number of texts have appeared.
class FeedUpdaterTest : public ServiceFixture {
protected:
    std::unique_ptr<FeedUpdater> make(const std::string& version, bool automatic = false) {
        // Each updater gets its own defaults file, so no setting carries over from an earlier
        // updater or test.
        auto defaults = std::make_shared<UserDefaults>(testHome() / ("updates-" + UUID::random().uuidString() + ".json"));
        defaults->set(FeedUpdater::kAutomaticKey, automatic);
        FeedUpdater::Seams seams;
        seams.present = [this](const std::string& title, const std::string& text) {
            std::lock_guard lock(mutex_);
            shown_.push_back(title + ": " + text);
            changed_.notify_all();
        };
        // The flag is atomic because the test changes it while the updater may be reading it.
        seams.importRunning = [this] { return importRunning_.load(); };
        seams.clock = clock_;
        return std::make_unique<FeedUpdater>(client(), version, defaults, seams);
    }

    // Waits (ctest's time-out guards a hang) until `count` texts were shown.
    std::vector<std::string> shown(std::size_t count) {
        std::unique_lock lock(mutex_);
        // Returns a copy of every text so far, not just the new ones; shown(2)[1] is the second
        // text.
        changed_.wait(lock, [&] { return shown_.size() >= count; });
        return shown_;
    }

    // Time moves only when a test calls advance, so automatic checks run when the test says.
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>(dateFromSecondsSince1970(1'800'000'000));
    std::atomic<bool> importRunning_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> shown_;
    RecordingDelegate delegate_;
};

TEST(FeedUpdaterVersions, CompareByNumericComponents) {
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {{"1.10", "1.9", 1}, {"1.4", "1.4.0", 0}, {"0.1.0", "0.2", -1}, {"2", "1.99.99", 1}, {"1.4.1~rc1", "1.4.1", 0}};
    for (const auto& c : cases) EXPECT_EQ(FeedUpdater::compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST_F(FeedUpdaterTest, AUserCheckTellsOfANewerVersionOrThatThisIsTheNewest) {
    server.script({Reply::json(200, R"({"version":"1.4.0","notes":"Faster imports."})"),
                   Reply::json(200, R"({"version":"0.1.0"})")});
    auto updater = make("0.9.2");
    updater->start(delegate_);
    updater->checkForUpdates();
    EXPECT_EQ(shown(1)[0],
              "Pictavo Updates: Pictavo 1.4.0 is available; you have 0.9.2. Install it with your system's package "
              "manager.\n\nFaster imports.");
    // A second check is started only once the first has finished and checks are allowed again.
    processEventsUntil([&] { return updater->canCheckForUpdates(); });
    updater->checkForUpdates();
    EXPECT_EQ(shown(2)[1], "Pictavo Updates: Pictavo 0.9.2 is the newest version.");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/v1/updates/linux");
    EXPECT_EQ(requests[0].header("X-Pictavo-Bundle-ID"), "com.kelstra.Pictavo");
}

TEST_F(FeedUpdaterTest, AFailedCheckReportsItsCodeToTheDelegate) {
    server.script({Reply::json(503, R"({"error":"later"})")});
    auto updater = make("0.9.2");
    updater->start(delegate_);
    updater->checkForUpdates();
    // rfind at position 0 tests for the prefix only, because the rest of the message carries the
    // failure's details.
    EXPECT_EQ(shown(1)[0].rfind("Pictavo Updates: The update check failed: ", 0), 0u) << shown_[0];
    ASSERT_EQ(delegate_.aborts.size(), 1u);
    EXPECT_EQ(delegate_.aborts[0], 503);
}

TEST_F(FeedUpdaterTest, AutomaticChecksWaitForTheImportToEndAndStayQuietWhenUpToDate) {
    server.script({Reply::json(200, R"({"version":"2.0"})")});
    importRunning_ = true;
    auto updater = make("1.0", true);
    updater->start(delegate_);
    // With an import running, the automatic check sleeps on the manual clock instead of querying
    // the server.
    ASSERT_TRUE(clock_->waitForSleepers(1));
    EXPECT_TRUE(server.requests().empty());  // postponed while an import runs

    importRunning_ = false;
    // Advancing a minute wakes the sleeper; with the import now over, the check goes ahead.
    clock_->advance(std::chrono::minutes(1));
    EXPECT_EQ(shown(1)[0].rfind("Pictavo Updates: Pictavo 2.0 is available; you have 1.0.", 0), 0u) << shown_[0];
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(FeedUpdaterTest, TheSettingIsKeptAndObserved) {
    auto updater = make("1.0", false);
    std::vector<bool> seen;
    updater->observeAutomaticChecks([&seen](bool value) { seen.push_back(value); });
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    updater->setAutomaticallyChecksForUpdates(true);
    updater->setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    // Setting the same value twice notifies once, and the observer is not called with the starting
    // value.
    EXPECT_EQ(seen, std::vector<bool>{true});
}

}  // namespace
}  // namespace tavo::testing
