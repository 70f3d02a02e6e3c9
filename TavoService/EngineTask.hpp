#pragma once

#include "TavoRuntime/Clock.hpp"

#include <condition_variable>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tavo {

// A task of the engine: a body running on a thread of its own with a stop
// token that anybody holding the handle can trigger, and whose end can be
// awaited from any thread. The body's exception is kept for whoever awaits it.
class EngineTask {
public:
    using Body = std::function<void(std::stop_token)>;

    static std::shared_ptr<EngineTask> start(Body body);

    // Joins the thread unless called on it (then it is left to end on its own;
    // its state is shared, so nothing dangles).
    ~EngineTask();
    EngineTask(const EngineTask&) = delete;
    EngineTask& operator=(const EngineTask&) = delete;

    void cancel() { state_->stop.request_stop(); }
    bool isCancelled() const { return state_->stop.stop_requested(); }
    // Blocks until the body has returned or thrown.
    void wait() const;
    // As wait(), for at most `timeout`; true when the body has ended.
    bool waitFor(std::chrono::milliseconds timeout) const;
    // As wait(), until `clock` reaches `deadline`; true when the body has
    // ended. A deadline already passed only reports whether it has.
    bool waitUntil(Clock& clock, Date deadline) const;
    bool isDone() const;
    bool isCurrent() const { return std::this_thread::get_id() == thread_.get_id(); }
    // The body's exception, once it has ended; null when it returned. Taken
    // out of the task (a second call gives null), so the exception is freed
    // on the thread that handles it, never on whichever thread happens to
    // drop the task last.
    std::exception_ptr takeError();

private:
    struct State {
        std::stop_source stop;
        mutable std::mutex mutex;
        mutable std::condition_variable ended;
        bool done = false;
        std::exception_ptr error;
        // Stopped once the body has ended, to wake a waiter sleeping on a clock.
        std::stop_source endedSignal;
    };
    EngineTask() : state_(std::make_shared<State>()) {}
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace tavo
