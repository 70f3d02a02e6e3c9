/*
 * Orders jobs by chaining turns. Each turn is a completion flag behind a mutex and a condition
 * variable. completeAfter either completes the turn at once or parks it as a follower of the
 * previous turn, and completing a turn completes all of its followers.
 */
#include "TavoService/JobTurn.hpp"

namespace tavo {

bool JobTurn::wait(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Returns false when `stop` is requested before the turn completes.
    return changed_.wait(lock, stop, [this] { return isComplete_; });
}

void JobTurn::complete() {
    // Iterative, so a long chain of abandoned turns cannot exhaust the stack.
    std::vector<JobTurn*> pending{this};
    // Holds the followers taken out of followers_, so the raw pointers in pending stay valid.
    std::vector<std::shared_ptr<JobTurn>> keepAlive;
    while (!pending.empty()) {
        JobTurn* turn = pending.back();
        pending.pop_back();
        std::vector<std::shared_ptr<JobTurn>> followers;
        {
            std::lock_guard lock(turn->mutex_);
            // Turns that are already complete are skipped, so each one is notified only once.
            if (turn->isComplete_) continue;
            turn->isComplete_ = true;
            followers.swap(turn->followers_);
        }
        turn->changed_.notify_all();
        for (auto& follower : followers) {
            pending.push_back(follower.get());
            keepAlive.push_back(std::move(follower));
        }
    }
}

void JobTurn::completeAfter(const std::shared_ptr<JobTurn>& previous) {
    if (previous) {
        // The check and the append happen under one lock, so complete() on `previous` cannot slip
        // between them. shared_from_this requires this turn to be owned by a shared_ptr.
        std::unique_lock lock(previous->mutex_);
        if (!previous->isComplete_) {
            // `previous` keeps this turn alive until it completes it.
            previous->followers_.push_back(shared_from_this());
            return;
        }
    }
    complete();
}

bool JobTurn::isComplete() const {
    std::lock_guard lock(mutex_);
    return isComplete_;
}

}  // namespace tavo
