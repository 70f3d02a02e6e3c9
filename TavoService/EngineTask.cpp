#include "TavoService/EngineTask.hpp"

#include <utility>

namespace tavo {

std::shared_ptr<EngineTask> EngineTask::start(Body body) {
    std::shared_ptr<EngineTask> task(new EngineTask());
    task->thread_ = std::thread([state = task->state_, body = std::move(body)]() mutable {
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
        state->ended.notify_all();
        state->endedSignal.request_stop();
    });
    return task;
}

EngineTask::~EngineTask() {
    if (!thread_.joinable()) return;
    if (isCurrent()) {
        thread_.detach();
    } else {
        thread_.join();
    }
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
