/*
 * Checks that ContinuousClock follows CLOCK_BOOTTIME, which keeps counting while the system is
 * suspended. Also checks that sleepUntil returns true once its deadline passes and false when its
 * stop token is stopped before or during the sleep.
 */
#include "TavoService/ContinuousClock.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <stop_token>
#include <thread>

namespace tavo {
namespace {

using namespace std::chrono_literals;

// Converts seconds and nanoseconds to whole microseconds; for example 5 s and 1'500 ns gives
// 5'000'001 µs.
Date bootTime() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return Date(Microseconds(static_cast<std::int64_t>(ts.tv_sec) * 1'000'000 + ts.tv_nsec / 1000));
}

TEST(ContinuousClockTests, CountsBootTimeIncludingSuspendedTime) {
    ContinuousClock clock;
    const Date before = bootTime();
    const Date now = clock.now();
    const Date after = bootTime();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_LE(now, clock.now());
}

TEST(ContinuousClockTests, ASleepEndsAtItsDeadline) {
    ContinuousClock clock;
    const Date deadline = clock.now() + 2ms;
    EXPECT_TRUE(clock.sleepUntil(deadline, {}));
    EXPECT_GE(clock.now(), deadline);
    // A deadline already past returns true at once.
    EXPECT_TRUE(clock.sleepUntil(clock.now() - 1s, {}));  // already passed
}

TEST(ContinuousClockTests, AStopEndsASleepEarly) {
    ContinuousClock clock;
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(clock.sleepUntil(clock.now() + 1h, stopped.get_token()));

    std::stop_source later;
    // The stop may come before the sleep starts or during it, so sleepUntil must notice either.
    // The jthread joins at the end of the scope.
    std::jthread stopper([&] { later.request_stop(); });
    EXPECT_FALSE(clock.sleepUntil(clock.now() + 1h, later.get_token()));
}

}  // namespace
}  // namespace tavo
