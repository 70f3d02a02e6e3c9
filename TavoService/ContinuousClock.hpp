#pragma once

#include "TavoRuntime/Clock.hpp"

#include <memory>
#include <stop_token>

namespace tavo {

// A monotonic clock that keeps counting while the computer is suspended
// (CLOCK_BOOTTIME), so that a schedule of "every 15 s" stays right across a
// sleep. Its instants count from boot: they are points on this clock only,
// never wall-clock dates. Sleeps wait on a boot-time timer and end early only
// when the stop token fires.
class ContinuousClock final : public Clock {
public:
    Date now() const override;
    bool sleepUntil(Date deadline, std::stop_token stop) override;

    // The process-wide instance.
    static std::shared_ptr<Clock> shared();
};

}  // namespace tavo
