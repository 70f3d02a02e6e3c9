/*
 * Tests the stream that joins one consumer to any number of producers. makeStream returns the
 * consumer stream and a copyable continuation over shared state. Values queue in order until the
 * stream ends by finish, by cancel, by dropping one side, or by a stop request. After the end,
 * yield reports terminated, next returns nullopt, and the termination handler runs once. Stop
 * tokens release a blocked next, and awaitDemand lets a producer make values only when they are
 * wanted.
 */
#include "TavoRuntime/AsyncStream.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tavo {
namespace {

// finish closes the stream to new values, yet the two already buffered are still handed out. Only
// then does next read as the end, and it keeps doing so on every later call.
TEST(AsyncStreamTest, DeliversBufferedValuesThenTheEnd) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    EXPECT_EQ(continuation.yield(1), YieldResult::enqueued);
    EXPECT_EQ(continuation.yield(2), YieldResult::enqueued);
    continuation.finish();
    EXPECT_EQ(continuation.yield(3), YieldResult::terminated);
    EXPECT_EQ(stream.next(), 1);
    EXPECT_EQ(stream.next(), 2);
    EXPECT_EQ(stream.next(), std::nullopt);
    EXPECT_EQ(stream.next(), std::nullopt);
}

// The error handed to finish is thrown by the first next after the buffered value. The next call
// after that sees a plain end, not the error again.
TEST(AsyncStreamTest, ThrowingEndComesAfterTheBufferedValuesAndOnlyOnce) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    continuation.yield(1);
    continuation.finish(std::make_exception_ptr(std::runtime_error("link lost")));
    EXPECT_EQ(stream.next(), 1);
    EXPECT_THROW(stream.next(), std::runtime_error);
    EXPECT_EQ(stream.next(), std::nullopt);
}

// Each block ends one stream, and each must add exactly one reason. The second finish must not run
// the handler again, and a cancel from the consumer side must report cancelled rather than
// finished.
TEST(AsyncStreamTest, TerminationHandlerRunsOnceWithTheReason) {
    std::vector<StreamTermination> reasons;
    {
        auto [stream, continuation] = AsyncStream<int>::makeStream();
        continuation.onTermination([&](StreamTermination reason) { reasons.push_back(reason); });
        continuation.finish();
        continuation.finish();
    }
    {
        auto [stream, continuation] = AsyncStream<int>::makeStream();
        continuation.onTermination([&](StreamTermination reason) { reasons.push_back(reason); });
        stream.cancel();
        EXPECT_EQ(continuation.yield(1), YieldResult::terminated);
        EXPECT_TRUE(continuation.isTerminated());
    }
    EXPECT_EQ(reasons, (std::vector{StreamTermination::finished, StreamTermination::cancelled}));
}

// The continuation is a copy, so a producer stays alive while only the consumer is destroyed at
// the end of the inner block.
TEST(AsyncStreamTest, DroppingTheConsumerCancels) {
    std::optional<StreamTermination> reason;
    auto pair = AsyncStream<int>::makeStream();
    auto continuation = pair.second;
    continuation.onTermination([&](StreamTermination r) { reason = r; });
    { auto consumer = std::move(pair.first); }
    EXPECT_EQ(reason, StreamTermination::cancelled);
    EXPECT_EQ(continuation.yield(1), YieldResult::terminated);
}

// Two producer copies exist, so the stream can only end after both are gone. The value yielded by
// the copy is still delivered before the end.
TEST(AsyncStreamTest, DroppingEveryProducerFinishes) {
    auto pair = AsyncStream<int>::makeStream();
    auto stream = std::move(pair.first);
    {
        auto producer = std::move(pair.second);
        auto copy = producer;
        copy.yield(7);
    }
    EXPECT_EQ(stream.next(), 7);
    EXPECT_EQ(stream.next(), std::nullopt);
}

// The stream has already ended when the handler is registered, so onTermination must call it
// before returning; reason is checked straight afterwards.
TEST(AsyncStreamTest, HandlerSetAfterTheEndRunsAtOnce) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    stream.cancel();
    std::optional<StreamTermination> reason;
    continuation.onTermination([&](StreamTermination r) { reason = r; });
    EXPECT_EQ(reason, StreamTermination::cancelled);
}

// received starts at 99 so the check proves next really assigned nullopt. The stop may come before
// or during the wait, and both must end the same way.
TEST(AsyncStreamTest, BlockedConsumerIsReleasedByItsStopToken) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    std::optional<StreamTermination> reason;
    continuation.onTermination([&](StreamTermination r) { reason = r; });
    std::stop_source stop;
    std::optional<int> received = 99;
    std::thread consumer([&] { received = stream.next(stop.get_token()); });
    stop.request_stop();
    consumer.join();
    EXPECT_EQ(received, std::nullopt);
    EXPECT_EQ(reason, StreamTermination::cancelled);  // a consumer that stops listening ends the stream
    EXPECT_EQ(continuation.yield(1), YieldResult::terminated);
}

// The stop is requested before next is called, so the buffered 1 is dropped rather than delivered.
TEST(AsyncStreamTest, StopRequestWinsOverBufferedValues) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    continuation.yield(1);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(stream.next(stop.get_token()), std::nullopt);
    EXPECT_TRUE(continuation.isTerminated());
    EXPECT_EQ(stream.next(), std::nullopt);
}

// With BufferedOnStop::deliver, the first stopped next hands out 1 and still ends the stream. The
// 2 that was buffered at the stop follows, then the end. A later yield is refused.
TEST(AsyncStreamTest, AReaderThatAccountsForEverythingGetsWhatWasBufferedAtItsStop) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    std::optional<StreamTermination> reason;
    continuation.onTermination([&](StreamTermination r) { reason = r; });
    continuation.yield(1);
    continuation.yield(2);
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(stream.next(stop.get_token(), BufferedOnStop::deliver), 1);
    // The stream ended at the stop: the producer learns it at once, and what
    // it sends afterwards is not handed out.
    EXPECT_EQ(reason, StreamTermination::cancelled);
    EXPECT_EQ(continuation.yield(3), YieldResult::terminated);
    EXPECT_EQ(stream.next(stop.get_token(), BufferedOnStop::deliver), 2);
    EXPECT_EQ(stream.next(stop.get_token(), BufferedOnStop::deliver), std::nullopt);
    EXPECT_EQ(stream.next(), std::nullopt);

    // With nothing buffered, a delivering read under a stop still ends the stream at once.
    auto [empty, producer] = AsyncStream<int>::makeStream();
    EXPECT_EQ(empty.next(stop.get_token(), BufferedOnStop::deliver), std::nullopt);
    EXPECT_TRUE(producer.isTerminated());
}

TEST(AsyncStreamTest, ValuesFromOneProducerThreadArriveInOrderAcrossThreads) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    constexpr int kCount = 5000;
    // The thread owns its own copy of the continuation; it finishes after the last of the 5000
    // values.
    std::thread producer([c = continuation] {
        for (int i = 0; i < kCount; ++i) c.yield(i);
        c.finish();
    });
    continuation = AsyncStream<int>::makeStream().second;  // drop our own producer reference
    int expected = 0;
    while (auto value = stream.next()) EXPECT_EQ(*value, expected++);
    EXPECT_EQ(expected, kCount);
    producer.join();
}

TEST(AsyncStreamTest, ManyProducersLoseNothing) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    constexpr int kThreads = 4;
    constexpr int kPerThread = 1000;
    std::vector<std::thread> producers;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread writes its own thousand, so value / kPerThread recovers the thread; for
        // example 2345 / 1000 is thread 2.
        producers.emplace_back([c = continuation, t] {
            for (int i = 0; i < kPerThread; ++i) c.yield(t * kPerThread + i);
        });
    }
    for (auto& thread : producers) thread.join();
    // All producers have joined before finish, so no yield can be refused and all 4000 values must
    // be buffered.
    continuation.finish();
    // Starting each entry at -1 lets the first value of a thread, such as 0, pass the greater-than
    // check.
    std::vector<int> lastOfThread(kThreads, -1);
    int total = 0;
    while (auto value = stream.next()) {
        const int thread = *value / kPerThread;
        EXPECT_GT(*value, lastOfThread[thread]);  // per-producer order kept
        lastOfThread[thread] = *value;
        ++total;
    }
    EXPECT_EQ(total, kThreads * kPerThread);
}

// A producer that waits for demand makes exactly as many values as were
// asked for (plus its read-ahead), and stops once the consumer lets go.
TEST(AsyncStreamTest, DemandDrivenProducerMakesOnlyWhatIsAskedFor) {
    // The loop runs once with no read-ahead and once with a read-ahead of two, giving bounds of
    // taken + 0 and taken + 2.
    for (const std::size_t readAhead : {std::size_t{0}, std::size_t{2}}) {
        SCOPED_TRACE(readAhead);
        auto [stream, continuation] = AsyncStream<int>::makeStream();
        std::atomic<int> made{0};
        std::thread producer([c = continuation, &made, readAhead] {
            // The producer leaves either when awaitDemand returns false or when a yield comes back
            // terminated.
            while (c.awaitDemand(readAhead)) {
                const int value = made.fetch_add(1);
                if (c.yield(value) == YieldResult::terminated) return;
            }
        });
        // Replacing the local continuation leaves the thread's copy as the only producer.
        continuation = AsyncStream<int>::makeStream().second;
        for (int taken = 1; taken <= 3; ++taken) {
            ASSERT_EQ(stream.next(), taken - 1);
            // Whatever the producer makes next needs a reader it does not have
            // yet, beyond its read-ahead.
            EXPECT_LE(made.load(), taken + static_cast<int>(readAhead));
        }
        // Cancelling ends the stream, which is what lets the producer loop exit and the join
        // return.
        stream.cancel();
        producer.join();
        EXPECT_LE(made.load(), 3 + static_cast<int>(readAhead));
    }
}

// The producer waits for demand that never comes; destroying the stream without any next must make
// awaitDemand return false.
TEST(AsyncStreamTest, DemandWaitEndsWhenTheConsumerGoesWithoutAsking) {
    auto [stream, continuation] = AsyncStream<int>::makeStream();
    std::thread producer([c = continuation] { EXPECT_FALSE(c.awaitDemand()); });
    { auto gone = std::move(stream); }
    producer.join();
}

}  // namespace
}  // namespace tavo
