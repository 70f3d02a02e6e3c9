#pragma once
// Delivers camera events to the core's handler on a thread of its own, so the
// link's I/O thread never waits for the core and the handler always runs with
// no lock of the plug-in held. Events that arrive before a handler is set wait
// in the queue. The queue is bounded: a flooding camera loses its surplus
// events, but never the link-lost event.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace ptpip::plugin {

class EventDispatcher {
public:
    using Handler = void (*)(void* context, std::uint16_t code, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3);

    explicit EventDispatcher(std::size_t maxQueued = 4096);
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    void setHandler(void* context, Handler handler);
    // essential events are queued even when the queue is full.
    void post(std::uint16_t code, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3, bool essential = false);
    // Ends delivery; after it returns the handler is not called again (unless
    // called from the handler itself, which cannot wait for its own return).
    // The thread is joined here, or, when stop() runs on it, by the destructor;
    // so the handler must not destroy its dispatcher.
    void stop();
    std::size_t dropped() const;

private:
    struct Item {
        std::uint16_t code;
        std::uint32_t p1, p2, p3;
    };
    void run();

    // Shared between posters, setHandler and the delivery thread, under mutex_.
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Item> queue_;
    std::size_t maxQueued_;
    std::size_t dropped_ = 0;
    void* context_ = nullptr;
    Handler handler_ = nullptr;
    bool stopping_ = false;
    // The delivery thread; this object owns it and joins it in stop() or the
    // destructor, never from the thread itself.
    std::thread thread_;
};

} // namespace ptpip::plugin
