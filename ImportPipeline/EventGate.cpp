#include "ImportPipeline/EventGate.hpp"

namespace tavo {

void EventGate::emit(ImportEvent event) {
    std::unique_lock lock(mutex_);
    // While older events are being sent on, a new one queues behind them.
    if (state_ == State::held || state_ == State::draining) {
        held_.push_back(std::move(event));
        return;
    }
    if (state_ == State::closed) return;
    lock.unlock();
    downstream_(std::move(event));
}

void EventGate::hold() {
    std::lock_guard lock(mutex_);
    if (state_ == State::open) state_ = State::held;
}

void EventGate::release() {
    std::unique_lock lock(mutex_);
    if (state_ != State::held) return;
    state_ = State::draining;
    // Sent outside the lock, so a slow consumer never blocks an emitter for
    // longer than a push; events emitted meanwhile join the end of the queue.
    while (!held_.empty()) {
        ImportEvent next = std::move(held_.front());
        held_.pop_front();
        lock.unlock();
        downstream_(std::move(next));
        lock.lock();
    }
    state_ = State::open;
}

void EventGate::discard() {
    std::lock_guard lock(mutex_);
    state_ = State::closed;
    held_.clear();
}

}  // namespace tavo
