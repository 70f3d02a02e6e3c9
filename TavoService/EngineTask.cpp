/*
 * Runs an engine body on a thread of a TaskGroup and shares a State block between that thread and
 * the handle. The thread records its id, forwards a group stop to the task's own stop source, and
 * runs the body. It then marks done and stores any exception under the mutex. Last, it wakes both
 * condition-variable waiters and waiters sleeping on a clock.
 */
#include "TavoService/EngineTask.hpp"

#include <system_error>
#include <utility>

namespace tavo {

std::shared_ptr<EngineTask> EngineTask::start(TaskGroup& owner, Body body) {
    auto state = std::make_shared<State>();
    const bool started = owner.start([state, body = std::move(body)](std::stop_token groupStop) mutable {
        state->thread = std::this_thread::get_id();
        // The forwarding lives only while this lambda runs, so a group stop reaches state->stop
        // only until the body has ended.
        const std::stop_callback followGroup(groupStop, [state] { state->stop.request_stop(); });
        std::exception_ptr error;
        try {
            body(state->stop.get_token());
        } catch (...) {
            error = std::current_exception();
        }
        // What the body captured goes before anybody learns that it ended.
        body = nullptr;
        {
            std::lock_guard lock(state->mutex);
            state->done = true;
            // Moved, so that no reference stays on this thread: the
            // exception is freed by whoever takes it, after it has read it.
            state->error = std::move(error);
        }
        // Notified after the lock is released.
        state->ended.notify_all();
        state->endedSignal.request_stop();
    });
    // The body never ran, and the State block is discarded with the lambda.
    if (!started) {
        throw std::system_error(std::make_error_code(std::errc::operation_canceled),
                                "EngineTask: the owning task group is shutting down");
    }
    // Built with new because the constructor is private, which make_shared cannot reach.
    return std::shared_ptr<EngineTask>(new EngineTask(std::move(state)));
}

EngineTask::~EngineTask() {
    // Waiting on the task's own thread would never end, because done is set only after the body
    // returns.
    if (!isCurrent()) wait();
}

void EngineTask::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->ended.wait(lock, [this] { return state_->done; });
}

bool EngineTask::waitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(state_->mutex);
    return state_->ended.wait_for(lock, timeout, [this] { return state_->done; });
}

bool EngineTask::waitUntil(Clock& clock, Date deadline) const {
    if (isDone()) return true;
    // Sleeps until the deadline or until endedSignal is stopped, whichever comes first, then reads
    // done again.
    if (clock.now() < deadline) clock.sleepUntil(deadline, state_->endedSignal.get_token());
    return isDone();
}

bool EngineTask::isDone() const {
    std::lock_guard lock(state_->mutex);
    return state_->done;
}

std::exception_ptr EngineTask::takeError() {
    std::lock_guard lock(state_->mutex);
    return std::exchange(state_->error, nullptr);
}

}  // namespace tavo
