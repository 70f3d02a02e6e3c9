/*
 * Runs one delivery thread that hands queued events, in arrival order, to the handler with mutex_
 * released; post and setHandler change the shared queue and handler under mutex_ and wake the
 * thread through wake_, and stop sets stopping_ and joins it.
 */
#include "plugins/ptp-ip/EventDispatcher.hpp"

namespace ptpip::plugin {

// thread_ is declared last, so the queue, mutex and flags already exist when run() starts on the
// new thread.
EventDispatcher::EventDispatcher(std::size_t maxQueued) : maxQueued_(maxQueued), thread_([this] { run(); }) {}

EventDispatcher::~EventDispatcher() { stop(); }

void EventDispatcher::setHandler(void* context, Handler handler) {
    {
        std::lock_guard lock(mutex_);
        context_ = context;
        handler_ = handler;
    }
    wake_.notify_all();
}

void EventDispatcher::post(std::uint16_t code, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3, bool essential) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_)
            return;
        // An essential event skips this check, so the queue can grow past maxQueued_.
        if (queue_.size() >= maxQueued_ && !essential) {
            ++dropped_;
            return;
        }
        queue_.push_back(Item{code, p1, p2, p3});
    }
    wake_.notify_all();
}

std::size_t EventDispatcher::dropped() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

void EventDispatcher::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // From the handler itself the thread cannot be joined: it ends once the
    // handler returns, and the destructor joins it.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void EventDispatcher::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || (handler_ != nullptr && !queue_.empty()); });
        // Stopping wins over queued events: whatever is still queued is never delivered.
        if (stopping_)
            return;
        const Item item = queue_.front();
        queue_.pop_front();
        // Copied under the lock, so a setHandler during the call applies from the next event.
        Handler handler = handler_;
        void* context = context_;
        lock.unlock();
        handler(context, item.code, item.p1, item.p2, item.p3);
        lock.lock();
    }
}

} // namespace ptpip::plugin
