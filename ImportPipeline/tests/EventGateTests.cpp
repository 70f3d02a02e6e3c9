/*
 * Tests for EventGate, which passes events on to an emit callback. While held, events are kept
 * back, and each release sends the kept ones in order. After a discard, the kept events and every
 * later one are dropped, even across a later hold and release. Events emitted on another thread
 * while a release is sending are queued behind the held ones.
 */
#include "ImportPipeline/EventGate.hpp"

#include "tests/support/TestValues.hpp"

#include "TavoCore/DayKey.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavo::testing {
namespace {

// Events told apart by the file name they carry.
ImportEvent eventOf(const std::string& name) {
    // Built once and shared, so events differ only by file name.
    static const AssetGroup day = makeDayGroup(DayKey{2024, 5, 1});
    return ImportEvent::downloading(makeAsset(name, day), std::nullopt);
}

// Assumes a Downloading event, which is the only kind eventOf builds.
std::string nameOf(const ImportEvent& event) { return event.getIf<ImportEvent::Downloading>()->asset.filename; }

struct Sink {
    std::mutex mutex;
    std::vector<std::string> names;
    // The callback captures this, so the Sink must outlive the gate; each test declares it first.
    // The lock is there because the second test emits from two threads.
    EventGate::Emit emit() {
        return [this](ImportEvent event) {
            std::lock_guard lock(mutex);
            names.push_back(nameOf(event));
        };
    }
};

TEST(EventGate, HeldEventsFollowInOrderOnReleaseAndDiscardDropsThemAndAllLaterOnes) {
    Sink sink;
    EventGate gate(sink.emit());
    gate.emit(eventOf("a"));
    gate.hold();
    gate.emit(eventOf("b"));
    gate.emit(eventOf("c"));
    EXPECT_EQ(sink.names, (std::vector<std::string>{"a"}));
    gate.release();
    gate.release();  // a second release has nothing to send
    gate.emit(eventOf("d"));
    EXPECT_EQ(sink.names, (std::vector<std::string>{"a", "b", "c", "d"}));

    gate.hold();
    gate.emit(eventOf("e"));
    // Drops "e", and after this f and g are dropped too, across the later release and the
    // hold/release pair.
    gate.discard();
    gate.emit(eventOf("f"));
    gate.release();
    gate.hold();
    gate.release();
    gate.emit(eventOf("g"));
    EXPECT_EQ(sink.names, (std::vector<std::string>{"a", "b", "c", "d"}));
}

// An emitter that goes on while the held events are sent queues behind them.
TEST(EventGate, EventsEmittedDuringAReleaseComeAfterTheHeldOnes) {
    Sink sink;
    EventGate gate(sink.emit());
    gate.hold();
    for (int i = 0; i < 200; ++i) gate.emit(eventOf("held" + std::to_string(i)));
    // This thread may emit before release starts or while it runs; either way its events land
    // after the 200 held ones.
    std::thread emitter([&gate] {
        for (int i = 0; i < 200; ++i) gate.emit(eventOf("late" + std::to_string(i)));
    });
    gate.release();
    emitter.join();

    ASSERT_EQ(sink.names.size(), 400U);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(sink.names[static_cast<std::size_t>(i)], "held" + std::to_string(i));
    int expected = 0;
    // The late events keep their own order among themselves.
    for (std::size_t i = 200; i < sink.names.size(); ++i) EXPECT_EQ(sink.names[i], "late" + std::to_string(expected++));
}

}  // namespace
}  // namespace tavo::testing
