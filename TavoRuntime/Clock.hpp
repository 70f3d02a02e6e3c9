#pragma once

#include "TavoRuntime/Date.hpp"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <stop_token>

namespace tavo {

// Every "now", schedule and time-out goes through a Clock so that tests can
// run schedules instantly with a ManualClock.
class Clock {
public:
    virtual ~Clock() = default;

    virtual Date now() const = 0;

    // Waits until the clock reaches `deadline` or `stop` is requested.
    // Returns true when the deadline was reached, false when stopped.
    virtual bool sleepUntil(Date deadline, std::stop_token stop) = 0;

    bool sleepFor(Microseconds duration, std::stop_token stop) { return sleepUntil(now() + duration, std::move(stop)); }

    // The process-wide system clock.
    static std::shared_ptr<Clock> system();
};

// Real time.
class SystemClock final : public Clock {
public:
    Date now() const override;
    bool sleepUntil(Date deadline, std::stop_token stop) override;
};

// A clock that moves only when told to. Sleepers wake when the time is set
// at or past their deadline, or when their stop token fires.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start);

    Date now() const override;
    bool sleepUntil(Date deadline, std::stop_token stop) override;

    void set(Date date);
    void advance(Microseconds duration);

    // How many threads are waiting in sleepUntil right now.
    std::size_t sleeperCount() const;

    // Blocks until at least `count` threads sleep on this clock, or `stop` fires.
    // Lets a test advance time only once the code under test is waiting.
    bool waitForSleepers(std::size_t count, std::stop_token stop = {}) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    Date now_;
    std::size_t sleepers_ = 0;
};

}  // namespace tavo
