/*
 * Completes a task once and runs the queued continuations.
 */
#include "Pictavo/Models/SyncFlowTask.hpp"

#include <utility>

namespace tavo {

void SyncFlowTask::finish() {
    if (finished_) return;
    finished_ = true;
    // The list is taken out before the loop runs, so a continuation that calls `whenFinished` runs
    // at once.
    auto waiters = std::exchange(waiters_, {});
    for (auto& waiter : waiters) waiter();
}

void SyncFlowTask::whenFinished(std::function<void()> continuation) {
    if (finished_) {
        continuation();
        return;
    }
    waiters_.push_back(std::move(continuation));
}

}  // namespace tavo
