#pragma once

#include "ImportPipeline/ImportEvent.hpp"

#include <deque>
#include <functional>
#include <mutex>

namespace tavo {

// Passes events on, except while held: then it keeps them back, in order,
// until release() sends them on, or discard() drops them and every later one.
// A run downloads the next file while the previous one is still delivered on
// another thread; the next file's events wait here so that the stream reads
// exactly as if the files were handled one after the other.
//
// emit() may be called from any thread; hold(), release() and discard() from
// the threads that take turns delivering.
class EventGate {
public:
    using Emit = std::function<void(ImportEvent)>;

    explicit EventGate(Emit downstream) : downstream_(std::move(downstream)) {}
    EventGate(const EventGate&) = delete;
    EventGate& operator=(const EventGate&) = delete;

    void emit(ImportEvent event);
    void hold();
    void release();
    void discard();

private:
    enum class State { open, held, draining, closed };

    const Emit downstream_;
    std::mutex mutex_;
    State state_ = State::open;
    std::deque<ImportEvent> held_;
};

}  // namespace tavo
