#pragma once

#include <chrono>
#include <string>

namespace tavo {

// The elapsed-time text of log messages: "%.0f ms" under a second, "%.3f s" from
// a second up (the switch is on the unrounded value); a point as decimal
// separator whatever the locale.
std::string logDescription(double seconds);

template <class Rep, class Period>
std::string logDescription(std::chrono::duration<Rep, Period> elapsed) {
    return logDescription(std::chrono::duration<double>(elapsed).count());
}

// The time from `start` to now on the steady clock, as above.
inline std::string elapsedSince(std::chrono::steady_clock::time_point start) {
    return logDescription(std::chrono::steady_clock::now() - start);
}

}  // namespace tavo
