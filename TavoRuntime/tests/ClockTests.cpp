/*
 * Tests the manual and system clocks. A sleep returns true when its deadline is reached and false
 * when its stop token fires. waitForSleepers ensures the sleeper is registered before time is
 * advanced, so the manual tests do not depend on timing.
 */
#include "TavoRuntime/Clock.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace tavo {
namespace {

using std::chrono::seconds;

TEST(ManualClockTest, SleeperWakesWhenTimeReachesItsDeadline) {
    ManualClock clock(Date{seconds{1000}});
    bool reached = false;
    // The sleep begins at 1000 s with a 30 s span, so its deadline is 1030 s.
    std::thread sleeper([&] { reached = clock.sleepFor(seconds{30}, {}); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(seconds{29});
    EXPECT_EQ(clock.sleeperCount(), 1u);  // still short of the deadline (no timing involved: it cannot wake)
    clock.advance(seconds{1});
    sleeper.join();
    EXPECT_TRUE(reached);
    EXPECT_EQ(clock.now(), Date{seconds{1030}});
}

TEST(ManualClockTest, StopTokenInterruptsASleep) {
    ManualClock clock(Date{});
    std::stop_source stop;
    bool reached = true;
    std::thread sleeper([&] { reached = clock.sleepUntil(Date{seconds{60}}, stop.get_token()); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    stop.request_stop();
    sleeper.join();
    EXPECT_FALSE(reached);
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

// A deadline at 5 s when the clock already reads 10 s must return true without waiting.
TEST(ManualClockTest, PastDeadlineReturnsAtOnce) {
    ManualClock clock(Date{seconds{10}});
    EXPECT_TRUE(clock.sleepUntil(Date{seconds{5}}, {}));
}

TEST(SystemClockTest, StopTokenInterruptsALongSleep) {
    std::stop_source stop;
    bool reached = true;
    // Ignoring the stop would hang the test for an hour. The stop may come before or during the
    // sleep, and both must return false.
    std::thread sleeper([&] { reached = Clock::system()->sleepFor(std::chrono::hours{1}, stop.get_token()); });
    stop.request_stop();
    sleeper.join();
    EXPECT_FALSE(reached);
}

TEST(SystemClockTest, AlreadyStoppedSleepReturnsFalse) {
    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(SystemClock().sleepFor(seconds{1}, stop.get_token()));
}

}  // namespace
}  // namespace tavo
