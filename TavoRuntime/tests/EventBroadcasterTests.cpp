/*
 * Tests the broadcaster that fans events out to subscriptions. Each events call opens a new
 * stream, and send copies the event to every stream open at that moment, with no replay for later
 * ones. A subscription leaves the table when its stream is destroyed or stopped. Destroying the
 * broadcaster ends no stream.
 */
#include "TavoRuntime/EventBroadcaster.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tavo {
namespace {

// tryNext never blocks, so drain collects exactly what is buffered and then returns.
template <class T>
std::vector<T> drain(AsyncStream<T>& stream) {
    std::vector<T> out;
    while (auto value = stream.tryNext()) out.push_back(std::move(*value));
    return out;
}

TEST(EventBroadcasterTest, SendWithoutSubscribersIsLostForLaterSubscribers) {
    EventBroadcaster<int> broadcaster;
    broadcaster.send(1);
    auto late = broadcaster.events();
    broadcaster.send(2);
    // Only 2 arrives: the 1 was sent when nobody was subscribed.
    EXPECT_EQ(drain(late), std::vector<int>{2});
}

TEST(EventBroadcasterTest, EverySubscriptionGetsItsOwnCopyOfEveryLaterEvent) {
    EventBroadcaster<std::string> broadcaster;
    auto first = broadcaster.events();
    auto second = broadcaster.events();
    broadcaster.send("a");
    broadcaster.send("b");
    EXPECT_EQ(drain(first), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(drain(second), (std::vector<std::string>{"a", "b"}));
}

TEST(EventBroadcasterTest, PayloadlessEvents) {
    EventBroadcaster<Signal> broadcaster;
    auto stream = broadcaster.events();
    broadcaster.send(Signal{});
    EXPECT_EQ(drain(stream).size(), 1u);
}

TEST(EventBroadcasterTest, EventSentBeforeTheFirstReadIsBuffered) {
    EventBroadcaster<int> broadcaster;
    auto stream = broadcaster.events();
    // All hundred events are buffered before the first read and come out in send order.
    for (int i = 0; i < 100; ++i) broadcaster.send(i);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(stream.next(), i);
}

TEST(EventBroadcasterTest, EndedSubscriptionLeavesTheTable) {
    EventBroadcaster<int> broadcaster;
    auto staying = broadcaster.events();
    {
        auto leaving = broadcaster.events();
        EXPECT_EQ(broadcaster.subscriberCount(), 2u);
    }
    EXPECT_EQ(broadcaster.subscriberCount(), 1u);
    broadcaster.send(5);
    EXPECT_EQ(drain(staying), std::vector<int>{5});

    // A stopped read ends the subscription, which also removes it from the table.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(staying.next(stop.get_token()), std::nullopt);
    EXPECT_EQ(broadcaster.subscriberCount(), 0u);
}

TEST(EventBroadcasterTest, DestroyingTheBroadcasterLeavesStreamsOpenAndSilent) {
    std::optional<AsyncStream<int>> stream;
    {
        EventBroadcaster<int> broadcaster;
        stream.emplace(broadcaster.events());
        broadcaster.send(1);
    }
    // The value sent before the broadcaster was destroyed is still delivered.
    EXPECT_EQ(stream->next(), 1);
    EXPECT_EQ(stream->tryNext(), std::nullopt);  // open: no end was sent
    stream.reset();                              // ending it afterwards is safe
}

TEST(EventBroadcasterTest, SubscriberLeavingDuringSendsNeitherBlocksNorBreaksThem) {
    EventBroadcaster<int> broadcaster;
    auto steady = broadcaster.events();
    std::atomic<bool> sending{true};
    std::thread sender([&] {
        for (int i = 0; i < 2000; ++i) broadcaster.send(i);
        sending = false;
    });
    // Subscriptions open and close throughout the 2000 sends. The steady one must still get every
    // value in order, and the table must end with just that one.
    while (sending) {
        auto transient = broadcaster.events();
        (void)transient.tryNext();
    }  // each transient subscription ends while sends run
    sender.join();
    int expected = 0;
    while (auto value = steady.tryNext()) EXPECT_EQ(*value, expected++);
    EXPECT_EQ(expected, 2000);
    EXPECT_EQ(broadcaster.subscriberCount(), 1u);
}

TEST(EventBroadcasterTest, ChurningSendersAndSubscribersKeepPerSenderOrder) {
    EventBroadcaster<std::pair<int, int>> broadcaster;
    constexpr int kSenders = 3;
    constexpr int kEvents = 1000;

    auto watcher = broadcaster.events();
    std::atomic<bool> done{false};
    std::vector<std::thread> churners;
    for (int c = 0; c < 2; ++c) {
        // Each churner opens short subscriptions, reads at most ten events, and checks that each
        // sender's sequence rises within them.
        churners.emplace_back([&] {
            while (!done) {
                auto stream = broadcaster.events();
                std::map<int, int> last;
                for (int i = 0; i < 10; ++i) {
                    auto event = stream.tryNext();
                    if (!event) break;
                    auto [sender, sequence] = *event;
                    auto found = last.find(sender);
                    if (found != last.end()) {
                        EXPECT_GT(sequence, found->second);
                    }
                    last[sender] = sequence;
                }
            }
        });
    }
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < kEvents; ++i) broadcaster.send({s, i});
        });
    }
    for (auto& thread : senders) thread.join();
    done = true;
    for (auto& thread : churners) thread.join();

    // The watcher saw everything, so each sender's sequence must run exactly 0, 1, 2 and so on
    // with no gaps.
    std::vector<int> next(kSenders, 0);
    int total = 0;
    while (auto event = watcher.tryNext()) {
        EXPECT_EQ(event->second, next[event->first]++);
        ++total;
    }
    EXPECT_EQ(total, kSenders * kEvents);
    EXPECT_EQ(broadcaster.subscriberCount(), 1u);
}

TEST(EventBroadcasterTest, ConsumerBlockedInAWaitIsReleasedByItsStopToken) {
    EventBroadcaster<int> broadcaster;
    auto stream = broadcaster.events();
    std::stop_source stop;
    std::thread consumer([&] {
        int received = 0;
        while (auto value = stream.next(stop.get_token())) received += *value;
        EXPECT_GE(received, 0);
    });
    broadcaster.send(1);
    stop.request_stop();
    consumer.join();
    EXPECT_EQ(broadcaster.subscriberCount(), 0u);
}

}  // namespace
}  // namespace tavo
