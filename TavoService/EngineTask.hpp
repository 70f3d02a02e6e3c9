#pragma once

#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/TaskGroup.hpp"

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

namespace tavo {

// A task of the engine: a body running on a thread of its own with a stop
// token that anybody holding the handle can trigger, and whose end can be
// awaited from any thread. The body's exception is kept for whoever awaits it.
//
// The thread belongs to the TaskGroup the task was started in, which joins it;
// the handle only follows the body. A stop of the group stops the body too.
class EngineTask {
public:
    using Body = std::function<void(std::stop_token)>;

    // Throws std::system_error when no thread can be made, or when `owner`
    // is shutting down (operation_canceled): the body then never runs.
    static std::shared_ptr<EngineTask> start(TaskGroup& owner, Body body);

    // Waits for the body to end unless called from the body itself.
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
    // True on the task's own thread.
    bool isCurrent() const { return state_->thread.load() == std::this_thread::get_id(); }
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
        // Set on the task's thread before the body runs.
        std::atomic<std::thread::id> thread;
    };
    explicit EngineTask(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace tavo
