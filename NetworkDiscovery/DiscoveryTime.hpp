#pragma once

#include <chrono>

namespace tavo {

// Time-outs of network discovery, in (fractional) seconds.
using Seconds = std::chrono::duration<double>;

// An instant of the continuous clock: monotonic, and counting while the
// machine is suspended (CLOCK_BOOTTIME).
using ContinuousInstant = std::chrono::nanoseconds;
ContinuousInstant continuousNow();

}  // namespace tavo
