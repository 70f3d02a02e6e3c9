#pragma once

#include <functional>
#include <stop_token>
#include <vector>

namespace tavo {

// One task of the sync flow: a step (connect and plan, import, load a review,
// remove) or the release of a session the flow opened. A step is a chain of
// engine calls whose answers come back to the main thread; this object is the
// handle the model keeps for it. Cancelling fires the stop token that the
// engine call being waited on receives; the step notices at its next check.
// Whoever awaits the task is called back when it finishes. Main thread only.
class SyncFlowTask {
public:
    SyncFlowTask() = default;
    SyncFlowTask(const SyncFlowTask&) = delete;
    SyncFlowTask& operator=(const SyncFlowTask&) = delete;

    void cancel() { stop_.request_stop(); }
    bool isCancelled() const { return stop_.stop_requested(); }
    std::stop_token stopToken() const { return stop_.get_token(); }

    // Marks the task done and runs, in the order they came, the continuations
    // of everyone awaiting it. Later calls do nothing.
    void finish();
    bool isFinished() const { return finished_; }

    // Runs `continuation` once the task has finished: at once when it already has.
    void whenFinished(std::function<void()> continuation);

private:
    std::stop_source stop_;
    bool finished_ = false;
    std::vector<std::function<void()>> waiters_;
};

}  // namespace tavo
