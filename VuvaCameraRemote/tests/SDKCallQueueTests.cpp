/*
 * Tests that SDKCallQueue runs calls one at a time in submission order, hands back results and
 * exceptions unchanged, and runs a call made from inside the queue at once. They also check that
 * long waits are logged, timed by an injected clock. The last tests cover the SDK log handler: it
 * is installed, it maps integer levels to system log types, and DZSDKLog formats nothing while no
 * handler is set. The FormatProbe formatter counts its calls in probeFormats, which shows whether
 * formatting took place.
 */
#include "VuvaCameraRemote/DZSDKLog.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "VuvaCameraRemote/tests/LogRecorder.hpp"

#include <atomic>
#include <deque>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {
// Number of times a FormatProbe was formatted; the handler test resets it to zero before checking.
int probeFormats = 0;
struct FormatProbe {};
}  // namespace

// Writes the fixed text "probe" and bumps probeFormats, so both the output and the count show
// whether DZSDKLog formatted its arguments.
template <>
struct fmt::formatter<FormatProbe> : fmt::formatter<std::string_view> {
    auto format(FormatProbe, fmt::format_context& context) const {
        ++probeFormats;
        return fmt::formatter<std::string_view>::format("probe", context);
    }
};

namespace tavo {
namespace {

using testing::LoggingTest;
using namespace std::chrono_literals;

// Answers the readings it was given, in order.
class ScriptedClock {
public:
    void add(std::chrono::nanoseconds reading) {
        std::lock_guard lock(mutex_);
        readings_.push_back(reading);
    }
    // The returned function captures this, so the ScriptedClock must outlive any queue using it;
    // each reading of the clock removes the oldest added reading, and the lock lets add and the
    // clock be used from different threads.
    SDKCallQueue::MonotonicClock clock() {
        return [this] {
            std::lock_guard lock(mutex_);
            const auto reading = readings_.front();
            readings_.pop_front();
            return reading;
        };
    }

private:
    std::mutex mutex_;
    std::deque<std::chrono::nanoseconds> readings_;
};

// Four threads each submit 50 calls; inFlight counts calls running right now, and seen[t] records
// the order in which thread t's calls actually ran.
TEST(SDKCallQueueTest, CallsFromManyThreadsRunOneAtATimeInSubmissionOrder) {
    SDKCallQueue queue;
    std::atomic<int> inFlight{0};
    std::atomic<int> maxInFlight{0};
    std::mutex orderMutex;
    std::vector<std::vector<int>> seen(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                queue.run([&, t, i] {
                    const int now = ++inFlight;
                    // Raises maxInFlight to now only if now is larger; on failure
                    // compare_exchange_weak reloads expected, so the loop ends once expected is at
                    // least now.
                    int expected = maxInFlight.load();
                    while (now > expected && !maxInFlight.compare_exchange_weak(expected, now)) {
                    }
                    // Widens the window in which a second call would overlap this one if the queue
                    // allowed it.
                    std::this_thread::yield();
                    {
                        std::lock_guard lock(orderMutex);
                        seen[t].push_back(i);
                    }
                    --inFlight;
                });
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // A peak of 1 means no two calls ever overlapped.
    EXPECT_EQ(maxInFlight.load(), 1);
    for (const auto& perThread : seen) {
        ASSERT_EQ(perThread.size(), 50u);
        // Only each thread's own order is checked; how the four threads interleave is left open.
        for (int i = 0; i < 50; ++i) EXPECT_EQ(perThread[i], i);
    }
}

TEST(SDKCallQueueTest, SecondCallerWaitsForTheFirstToFinish) {
    SDKCallQueue queue;
    std::latch firstStarted(1);
    std::latch releaseFirst(1);
    std::vector<int> order;
    std::thread first([&] {
        queue.run([&] {
            firstStarted.count_down();
            releaseFirst.wait();
            order.push_back(1);
        });
    });
    // Makes sure the first call holds the queue before the second run and the post are submitted.
    firstStarted.wait();
    std::thread second([&] { queue.run([&] { order.push_back(2); }); });
    // The second call cannot have run: the queue is still busy with the first.
    queue.post([&] { order.push_back(3); });
    releaseFirst.count_down();
    first.join();
    second.join();
    // run blocks until its call finishes and calls run in submission order, so by now the posted
    // call has also run.
    queue.run([] {});
    ASSERT_EQ(order.size(), 3u);
    // Only the first entry is fixed; the order of 2 and 3 depends on when the second thread
    // reached the queue relative to post.
    EXPECT_EQ(order[0], 1);
}

TEST(SDKCallQueueTest, ValuesAndErrorsComeBackUnchanged) {
    SDKCallQueue queue;
    EXPECT_EQ(queue.run([] { return 42; }), 42);
    EXPECT_THROW(queue.run([]() -> int { throw std::invalid_argument("bad"); }), std::invalid_argument);
    // A call made from the queue itself runs at once instead of deadlocking.
    EXPECT_EQ(queue.run([&] { return queue.run([] { return 7; }); }), 7);
}

// Each run takes two readings. 0 to 1999 ms is not logged, 10 s to 12 s is logged as "2.000 s",
// and 0 to 26412 ms as "26.412 s". So a 2 s wait is logged, a 1.999 s wait is not, and waits print
// in seconds with three decimals.
TEST_F(LoggingTest, LongWaitsForTheQueueAreLogged) {
    ScriptedClock clock;
    SDKCallQueue queue(clock.clock());
    clock.add(0ns);
    clock.add(1999ms);
    queue.run([] {});
    clock.add(10s);
    clock.add(12s);
    queue.run([] {});
    clock.add(0ns);
    clock.add(26412ms);
    queue.run([] {});
    const auto lines = log_->messages("vuva");
    std::vector<std::string> waits;
    for (const auto& line : lines) {
        if (line.starts_with("SDK call waited")) waits.push_back(line);
    }
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0], "SDK call waited 2.000 s for the SDK queue; an earlier call was blocked");
    EXPECT_EQ(waits[1], "SDK call waited 26.412 s for the SDK queue; an earlier call was blocked");
}

TEST_F(LoggingTest, LogHandlerIsInstalledOnceAndMapsLevels) {
    SDKCallQueue queue;
    queue.run([] {});
    queue.run([] {});
    int installLines = 0;
    for (const auto& line : log_->messages("vuva")) installLines += line == "Installed the Ziroro Raruze ZUD log handler";
    // Zero install lines are accepted as well as one, so the check holds whether or not these runs
    // were the first to install the handler.
    EXPECT_LE(installLines, 1);
    ASSERT_NE(DZSDKCurrentLogHandler(), nullptr);

    // Clears the log so only the five DZSDKLog lines below are counted.
    log_->clear();
    for (int level : {0, 1, 2, 3, 9}) DZSDKLog(level, "line {}", level);
    const auto lines = log_->lines();
    ASSERT_EQ(lines.size(), 5u);
    // Level 0 maps to debug, 1 to info, and 2, 3 and the out-of-range 9 all map to error.
    const SystemLogType expected[] = {SystemLogType::debug, SystemLogType::info, SystemLogType::error,
                                      SystemLogType::error, SystemLogType::error};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].type, expected[i]);
        EXPECT_TRUE(lines[i].tag.ends_with("/vuva-sdk"));
        EXPECT_NE(lines[i].text.find("VuvaSDK \xE2\x86\x92 line "), std::string::npos) << lines[i].text;
    }
}

TEST(DZSDKLogTest, NothingIsFormattedWithoutAHandler) {
    const auto previous = DZSDKCurrentLogHandler();
    // With no handler, DZSDKLog must not format anything, which the probe count of 0 confirms.
    DZSDKSetLogHandler(nullptr);
    probeFormats = 0;
    DZSDKLog(1, "{}", FormatProbe{});
    EXPECT_EQ(probeFormats, 0);

    std::string seen;
    DZSDKSetLogHandler([&](int, const std::string& text) { seen = text; });
    // "%s%n" is passed as an argument, not as the format, so it must reach the handler literally.
    DZSDKLog(1, "{} camera says {}", FormatProbe{}, "%s%n");
    EXPECT_EQ(probeFormats, 1);
    EXPECT_EQ(seen, "probe camera says %s%n");
    // Restores the handler found on entry, or an empty handler if there was none, so later tests
    // see the same state.
    DZSDKSetLogHandler(previous ? *previous : DZSDKLogHandler());
}

}  // namespace
}  // namespace tavo
