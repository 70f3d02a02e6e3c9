#pragma once

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace tavo {

// Levels of the bridge's log lines.
enum DZSDKLogLevel : int { DZSDKLogLevelDebug = 0, DZSDKLogLevelInfo = 1, DZSDKLogLevelWarning = 2, DZSDKLogLevelError = 3 };

using DZSDKLogHandler = std::function<void(int level, const std::string& text)>;

// Replaces the process-wide handler of bridge lines (an empty handler clears
// it). A line being written while it is replaced finishes with the old one.
void DZSDKSetLogHandler(DZSDKLogHandler handler);

// The current handler, held for the caller; null when none is installed.
std::shared_ptr<const DZSDKLogHandler> DZSDKCurrentLogHandler();

// Writes one bridge line. Nothing is formatted while no handler is installed;
// the handler runs on the calling thread outside every bridge lock. Values
// that come from the camera are only ever arguments, never the format.
template <class... Args>
void DZSDKLog(int level, fmt::format_string<Args...> format, Args&&... args) {
    const auto handler = DZSDKCurrentLogHandler();
    if (!handler || !*handler) return;
    (*handler)(level, fmt::format(format, std::forward<Args>(args)...));
}

// Milliseconds between two steady-clock readings, for "in %.0f ms".
double DZSDKMilliseconds(std::chrono::steady_clock::time_point since);

}  // namespace tavo
