#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace tavo {

// The turn of one job in the engine's queue. The job queued next waits on it;
// the job that owns it completes it once it has ended. Complete for good once
// completed.
class JobTurn : public std::enable_shared_from_this<JobTurn> {
public:
    // Blocks until the turn is complete (true) or `stop` is requested first
    // (false). A complete turn lets even a stopped waiter through.
    bool wait(std::stop_token stop);

    // Marks the turn complete and wakes its waiter, once.
    void complete();

    // Completes this turn (which must be owned by a shared_ptr) as soon as `previous` is complete, at once when it
    // already is. A job abandoned while it waited hands its turn on this way,
    // so the job behind it never starts while the one ahead still runs.
    void completeAfter(const std::shared_ptr<JobTurn>& previous);

    bool isComplete() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool isComplete_ = false;
    std::vector<std::shared_ptr<JobTurn>> followers_;
};

}  // namespace tavo
