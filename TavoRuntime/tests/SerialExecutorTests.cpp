/*
 * Tests of `SerialExecutor`, which runs posted, submitted and synced closures one at a time, in
 * order, on its own thread. `post` queues without waiting, `submit` returns a future carrying the
 * result or exception, and `sync` blocks for the result and rethrows. `shutdown` runs what is
 * queued, then refuses more.
 */
#include "TavoRuntime/SerialExecutor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace tavo {
namespace {

TEST(SerialExecutorTest, RunsTasksOneAtATimeInOrder) {
    std::vector<int> order;  // touched only on the executor
    {
        SerialExecutor executor("test");
        std::vector<std::thread> posters;
        for (int i = 0; i < 100; ++i) executor.post([&order, i] { order.push_back(i); });
        // Because tasks run in order, this sync runs only after all 100 posts, so it sees the full
        // count.
        EXPECT_EQ(executor.sync([&] { return order.size(); }), 100u);
    }
    // Read after the executor's scope ends, when no task can still touch `order`.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
}

TEST(SerialExecutorTest, SubmitReturnsResultsAndExceptions) {
    SerialExecutor executor("test");
    EXPECT_EQ(executor.submit([] { return 6 * 7; }).get(), 42);
    auto failing = executor.submit([]() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(failing.get(), std::runtime_error);
    EXPECT_THROW(executor.sync([] { throw std::logic_error("x"); }), std::logic_error);
}

TEST(SerialExecutorTest, SyncFromTheExecutorItselfRunsInline) {
    SerialExecutor executor("test");
    const int value = executor.sync([&] {
        EXPECT_TRUE(executor.isCurrent());
        // The nested sync runs inline; queuing it would wait on the thread that is doing the
        // waiting.
        return executor.sync([] { return 5; });
    });
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(executor.isCurrent());
}

TEST(SerialExecutorTest, AThrowingPostedTaskDoesNotStopTheExecutor) {
    SerialExecutor executor("test");
    executor.post([] { throw std::runtime_error("ignored"); });
    // The posted exception is dropped, and the next task still runs.
    EXPECT_EQ(executor.sync([] { return 1; }), 1);
}

TEST(SerialExecutorTest, ShutdownRunsQueuedTasksThenRefusesNewOnes) {
    std::atomic<int> ran{0};
    SerialExecutor executor("test");
    for (int i = 0; i < 50; ++i) executor.post([&] { ++ran; });
    executor.shutdown();
    EXPECT_EQ(ran.load(), 50);
    EXPECT_FALSE(executor.post([&] { ++ran; }));
    auto refused = executor.submit([] { return 1; });
    // After shutdown, `post` reports refusal with false, and `submit` yields a future whose `get`
    // throws `std::future_error`.
    EXPECT_THROW(refused.get(), std::future_error);
    executor.shutdown();  // idempotent
}

TEST(SerialExecutorTest, PostsFromManyThreadsAllRun) {
    std::atomic<int> ran{0};
    SerialExecutor executor("test");
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) executor.post([&] { ++ran; });
        });
    }
    for (auto& thread : posters) thread.join();
    // Used as a barrier: it returns only after every earlier post has run.
    executor.sync([] {});
    EXPECT_EQ(ran.load(), 2000);
}

}  // namespace
}  // namespace tavo
