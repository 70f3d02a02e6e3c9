/*
 * Tests of `TaskGroup`, which runs each started job on a thread of its own and hands it a
 * `stop_token`. `stopAll` requests stops and refuses later starts. `joinAll` waits for every job,
 * including ones started while it waits, and leaves the group usable. The destructor stops and
 * joins whatever still runs. Ended threads are joined while the group lives, which
 * `unjoinedThreads()` lets the tests observe.
 */
#include "TavoRuntime/TaskGroup.hpp"

#include "tests/support/Eventually.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <vector>

namespace tavo {
namespace {

// Blocks a job until its stop is requested.
void waitForStop(const std::stop_token& token) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate is always false, so only a stop request on `token` ends the wait. The
    // `stop_token` overload wakes on that request without any notify, which is why a local mutex
    // suffices.
    woken.wait(lock, token, [] { return false; });
}

TEST(TaskGroupTest, RunsAJobOnItsOwnThreadWithoutTheCallerWaiting) {
    TaskGroup group("test");
    std::latch release(1);
    std::promise<std::thread::id> ranOn;
    ASSERT_TRUE(group.start([&](std::stop_token) {
        release.wait();  // only the caller's own progress lets the job end
        ranOn.set_value(std::this_thread::get_id());
    }));
    release.count_down();
    // A different thread id shows the job did not run on the caller's thread.
    EXPECT_NE(ranOn.get_future().get(), std::this_thread::get_id());
    group.joinAll();
    EXPECT_EQ(group.running(), 0u);
}

TEST(TaskGroupTest, DestructionStopsEveryRunningJobAndWaitsForIt) {
    std::atomic<int> ended{0};
    {
        TaskGroup group("test");
        std::latch started(3);
        for (int i = 0; i < 3; ++i) {
            group.start([&](std::stop_token token) {
                started.count_down();
                waitForStop(token);
                ++ended;
            });
        }
        // Waiting until all three jobs are inside `waitForStop` makes sure the destructor, not a
        // race, is what ends them.
        started.wait();
        EXPECT_EQ(group.running(), 3u);
    }
    // All three ended before the destructor returned, so it both requested stops and joined.
    EXPECT_EQ(ended.load(), 3);
}

TEST(TaskGroupTest, StopAllRefusesNewJobsAndDropsThemUnrun) {
    TaskGroup group("test");
    std::latch started(1);
    std::atomic<bool> sawStop{false};
    group.start([&](std::stop_token token) {
        started.count_down();
        waitForStop(token);
        sawStop = true;
    });
    started.wait();
    group.stopAll();
    auto captured = std::make_shared<int>(0);
    std::weak_ptr<int> watch = captured;
    bool ran = false;
    // `start` reports refusal with false and never runs the job.
    EXPECT_FALSE(group.start([&ran, captured = std::move(captured)](std::stop_token) { ran = true; }));
    // The refused job is destroyed inside `start`, releasing the last owner of the captured
    // `shared_ptr`.
    EXPECT_TRUE(watch.expired());  // the refused job's captures are freed at once
    group.joinAll();
    EXPECT_TRUE(sawStop.load());
    EXPECT_FALSE(ran);
}

TEST(TaskGroupTest, AJobMayStartFurtherJobsThatJoinAllWaitsFor) {
    TaskGroup group("test");
    std::atomic<int> depth{0};
    std::function<void(std::stop_token)> nest = [&](std::stop_token) {
        // Each job starts the next until depth reaches 5: the first raises it to 1, and the fifth
        // raises it to 5 and starts none. `joinAll` must wait for all five, though only one
        // existed when it began.
        if (++depth < 5) group.start(nest);
    };
    group.start(nest);
    group.joinAll();
    EXPECT_EQ(depth.load(), 5);
    EXPECT_EQ(group.running(), 0u);
}

TEST(TaskGroupTest, JoinAllLeavesTheGroupUsable) {
    TaskGroup group("test");
    std::atomic<int> ran{0};
    group.start([&](std::stop_token) { ++ran; });
    group.joinAll();
    // After `joinAll`, starting again succeeds, unlike after `stopAll`.
    EXPECT_TRUE(group.start([&](std::stop_token) { ++ran; }));
    group.joinAll();
    EXPECT_EQ(ran.load(), 2);
}

TEST(TaskGroupTest, AThrowingJobDoesNotDisturbTheOthers) {
    TaskGroup group("test");
    std::promise<void> otherRan;
    // The exception stays inside its job's thread; the second job still runs, and `joinAll`
    // returns normally.
    group.start([](std::stop_token) { throw std::runtime_error("ignored"); });
    group.start([&](std::stop_token) { otherRan.set_value(); });
    otherRan.get_future().get();
    group.joinAll();
}

TEST(TaskGroupTest, EndedJobsAreReapedWhileTheGroupLives) {
    // Many short jobs one after another, started from many threads: the
    // group keeps no record of the ended ones and ends clean.
    TaskGroup group("test");
    std::atomic<int> ran{0};
    std::vector<std::thread> starters;
    for (int t = 0; t < 4; ++t) {
        starters.emplace_back([&] {
            for (int i = 0; i < 100; ++i) group.start([&](std::stop_token) { ++ran; });
        });
    }
    for (auto& starter : starters) starter.join();
    // While the group lives, every ended thread but the last has been joined.
    ASSERT_TRUE(test_support::eventually([&] { return ran.load() == 400 && group.running() == 0; }));
    EXPECT_TRUE(test_support::eventually([&] { return group.unjoinedThreads() <= 1; }))
        << group.unjoinedThreads() << " ended threads wait to be joined";
    group.joinAll();
    EXPECT_EQ(ran.load(), 400);
    EXPECT_EQ(group.unjoinedThreads(), 0u);
}

TEST(TaskGroupTest, IsCurrentOnlyOnItsOwnJobs) {
    TaskGroup group("test");
    TaskGroup other("other");
    std::promise<std::pair<bool, bool>> seen;
    group.start([&](std::stop_token) { seen.set_value({group.isCurrent(), other.isCurrent()}); });
    EXPECT_EQ(seen.get_future().get(), std::make_pair(true, false));
    // The test's own thread is not one of the group's jobs.
    EXPECT_FALSE(group.isCurrent());
}

TEST(TaskGroupTest, JoiningTheGroupFromItsOwnJobIsAProgrammingError) {
#ifdef NDEBUG
    GTEST_SKIP() << "asserts are compiled out";
#endif
    // The threadsafe style re-runs the test binary for the death statement, which suits a process
    // that already has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // `joinAll` called from one of the group's own jobs must abort with this message rather than
    // wait on itself.
    EXPECT_DEATH(
        {
            TaskGroup group("test");
            std::promise<void> never;
            group.start([&](std::stop_token) { group.joinAll(); });
            never.get_future().wait();
        },
        "must not wait for its own group");
}

}  // namespace
}  // namespace tavo
