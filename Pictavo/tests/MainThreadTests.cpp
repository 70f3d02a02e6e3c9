/*
 * Tests StreamFollower, which carries values from an AsyncStream fed on any thread to callbacks on
 * the main thread, and BackgroundTasks, which runs work off the main thread and hands each result
 * back there. Deliveries arrive as posted events, so every test pumps the Qt event loop with
 * processEventsUntil or drainEvents before it checks anything. They also check that a vanished
 * context drops its values and that destroying BackgroundTasks stops tasks still running.
 */
#include "Pictavo/Models/MainThread.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"

#include <gtest/gtest.h>

#include <QObject>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace tavo {
namespace {

using testing::drainEvents;
using testing::processEventsUntil;

// One producer thread pushes 200 values. All must arrive, in order, on the main thread, followed
// by the end callback.
TEST(StreamFollowerTests, DeliversEveryValueOnTheMainThreadInOrderThenTheEnd) {
    QObject context;
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    std::vector<int> seen;
    bool allOnMain = true;
    bool ended = false;
    StreamFollower<int> follower(
        &context, std::move(stream),
        [&](int value) {
            // A single callback off the main thread leaves this false for good.
            allOnMain = allOnMain && isMainThread();
            seen.push_back(value);
        },
        [&] { ended = true; });
    std::thread producer([continuation = continuation] {
        for (int i = 0; i < 200; ++i) continuation.yield(i);
        continuation.finish();
    });
    // Joining first means every value is already queued before events are pumped, so order and
    // count test the delivery alone.
    producer.join();
    ASSERT_TRUE(processEventsUntil([&] { return ended; }));
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(allOnMain);
}

TEST(StreamFollowerTests, ValuesForAContextThatIsGoneAreDropped) {
    auto context = std::make_unique<QObject>();
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    int handled = 0;
    StreamFollower<int> follower(context.get(), std::move(stream), [&](int) { ++handled; });
    continuation.yield(1);
    // The reader asks for the next value only after it has posted this one;
    // the context goes before the posted value runs.
    ASSERT_TRUE(continuation.awaitDemand());
    context.reset();
    continuation.finish();
    drainEvents();
    EXPECT_EQ(handled, 0);
}

// The first half checks that a result comes back on the main thread. The second checks that
// destroying BackgroundTasks stops a task that spins until asked to stop, and that the task ends
// before destruction is over, because stopped is read right after the block.
TEST(BackgroundTasksTests, ResultComesBackOnTheMainThreadAndDestructionStopsTasks) {
    QObject context;
    std::atomic<bool> stopped{false};
    int answer = 0;
    bool onMain = false;
    {
        // The inner block limits the lifetime of tasks, so its destructor runs before the last two
        // checks.
        BackgroundTasks tasks;
        tasks.run<int>(
            &context, [](std::stop_token) { return 42; },
            [&](int value) {
                onMain = isMainThread();
                answer = value;
            });
        ASSERT_TRUE(processEventsUntil([&] { return answer == 42; }));
        tasks.start([&](std::stop_token stop) {
            while (!stop.stop_requested()) std::this_thread::yield();
            stopped = true;
        });
    }
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(stopped);
}

}  // namespace
}  // namespace tavo
