/*
 * Checks the event dispatcher: events posted before a handler is set are held and then delivered
 * in order; a bounded queue drops its surplus but keeps an event posted with the last flag true;
 * nothing is delivered after stop; and a handler can stop its own dispatcher. Recorder collects
 * codes under a mutex, and waitFor blocks until enough have arrived, since delivery happens on the
 * dispatcher's thread.
 */
#include "plugins/ptp-ip/EventDispatcher.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

using namespace ptpip::plugin;

namespace {

struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint16_t> codes;

    // Matches the handler signature of context, event code and three parameters; the parameters
    // are ignored.
    static void handle(void* context, std::uint16_t code, std::uint32_t, std::uint32_t, std::uint32_t) {
        auto* self = static_cast<Recorder*>(context);
        std::lock_guard lock(self->mutex);
        self->codes.push_back(code);
        self->changed.notify_all();
    }
    void waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return codes.size() >= count; });
    }
};

} // namespace

TEST(EventDispatcher, HoldsEventsUntilAHandlerIsSetThenDeliversInOrder) {
    EventDispatcher dispatcher;
    dispatcher.post(0x4004, 0x10001, 0, 0);
    dispatcher.post(0xC203, 0, 0, 0);
    Recorder recorder;
    dispatcher.setHandler(&recorder, &Recorder::handle);
    recorder.waitFor(2);
    dispatcher.stop();
    EXPECT_EQ(recorder.codes, (std::vector<std::uint16_t>{0x4004, 0xC203}));
}

TEST(EventDispatcher, DropsTheSurplusOfAFloodButNeverTheLinkLostEvent) {
    // Capacity 3: of the ten posts three are kept and seven dropped, and the link-lost post made
    // with true is kept on top, giving four deliveries.
    EventDispatcher dispatcher(3);
    for (int i = 0; i < 10; ++i)
        dispatcher.post(0xC203, 0, 0, 0);
    dispatcher.post(0xFFF6, 0, 0, 0, true);
    EXPECT_EQ(dispatcher.dropped(), 7u);
    Recorder recorder;
    dispatcher.setHandler(&recorder, &Recorder::handle);
    recorder.waitFor(4);
    dispatcher.stop();
    EXPECT_EQ(recorder.codes.back(), 0xFFF6);
}

TEST(EventDispatcher, CallsNothingAfterStop) {
    Recorder recorder;
    EventDispatcher dispatcher;
    dispatcher.setHandler(&recorder, &Recorder::handle);
    dispatcher.stop();
    // Posted after stop, so the empty check needs no wait.
    dispatcher.post(0x4004, 0, 0, 0);
    std::lock_guard lock(recorder.mutex);
    EXPECT_TRUE(recorder.codes.empty());
}

// A handler that stops its own dispatcher: stop() returns at once (the thread
// cannot join itself), nothing later is delivered, and the owner's destructor
// joins the thread.
TEST(EventDispatcher, StopFromTheHandlerEndsDeliveryAndTheOwnerJoins) {
    struct Stopping {
        EventDispatcher* dispatcher = nullptr;
        Recorder recorder;
        static void handle(void* context, std::uint16_t code, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) {
            auto* self = static_cast<Stopping*>(context);
            // stop runs before the code is recorded, so the 0x4005 already queued is never
            // delivered.
            self->dispatcher->stop();
            Recorder::handle(&self->recorder, code, p1, p2, p3);
        }
    } stopping;
    {
        EventDispatcher dispatcher;
        stopping.dispatcher = &dispatcher;
        dispatcher.post(0x4004, 0, 0, 0);
        dispatcher.post(0x4005, 0, 0, 0);
        dispatcher.setHandler(&stopping, &Stopping::handle);
        stopping.recorder.waitFor(1);
    }
    std::lock_guard lock(stopping.recorder.mutex);
    EXPECT_EQ(stopping.recorder.codes, std::vector<std::uint16_t>{0x4004});
}
