/*
 * Supplies time through the Clock interface. SystemClock reads and waits on the wall clock.
 * ManualClock holds a time that only set and advance move, and it wakes sleepers through one
 * condition variable whose notifications also serve sleeperCount and waitForSleepers.
 */
#include "TavoRuntime/Clock.hpp"

namespace tavo {

std::shared_ptr<Clock> Clock::system() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

Date SystemClock::now() const { return systemNow(); }

bool SystemClock::sleepUntil(Date deadline, std::stop_token stop) {
    // The local mutex and condition variable serve only the stop-aware wait; nothing else notifies
    // them.
    std::mutex mutex;
    std::condition_variable_any wakeUp;
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
        if (now() >= deadline) return true;
        // Wakes early only for the stop request; the loop re-checks the wall clock.
        wakeUp.wait_until(lock, stop, std::chrono::system_clock::time_point(deadline), [] { return false; });
    }
    return false;
}

ManualClock::ManualClock(Date start) : now_(start) {}

Date ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

bool ManualClock::sleepUntil(Date deadline, std::stop_token stop) {
    std::unique_lock lock(mutex_);
    // Notifying on entry and on exit lets waitForSleepers see the count change.
    ++sleepers_;
    changed_.notify_all();
    const bool reached = changed_.wait(lock, stop, [&] { return now_ >= deadline; });
    --sleepers_;
    changed_.notify_all();
    return reached;
}

void ManualClock::set(Date date) {
    {
        // The lock is released before notifying, so woken sleepers can take it at once.
        std::lock_guard lock(mutex_);
        now_ = date;
    }
    changed_.notify_all();
}

void ManualClock::advance(Microseconds duration) {
    {
        std::lock_guard lock(mutex_);
        now_ += duration;
    }
    changed_.notify_all();
}

std::size_t ManualClock::sleeperCount() const {
    std::lock_guard lock(mutex_);
    return sleepers_;
}

bool ManualClock::waitForSleepers(std::size_t count, std::stop_token stop) const {
    std::unique_lock lock(mutex_);
    return changed_.wait(lock, stop, [&] { return sleepers_ >= count; });
}

}  // namespace tavo
