/*
 * Reads CLOCK_BOOTTIME and turns its seconds and nanoseconds into one nanosecond count since boot.
 */
#include "NetworkDiscovery/DiscoveryTime.hpp"

#include <time.h>

namespace tavo {

ContinuousInstant continuousNow() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace tavo
