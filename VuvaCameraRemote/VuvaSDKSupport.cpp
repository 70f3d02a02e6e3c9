/*
 * Holds the adapter's loggers and routes the SDK library's own log lines into them. It also
 * defines the out-of-line parts of the serial queue that SDK calls go through: the shared instance
 * and the slow-wait warning that run() raises when a queued call starts.
 */
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"

#include "TavoLogging/Duration.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"

namespace tavo {
namespace {

constexpr std::string_view kSupportFile = "VuvaCameraRemote/VuvaSDKSupport";

std::chrono::nanoseconds steadyNow() { return std::chrono::steady_clock::now().time_since_epoch(); }

}  // namespace

const AppLogger& vuvaLog() {
    // The loggers and the shared queue are made with new and never deleted, so they stay usable
    // during static destruction.
    static const auto* log = new AppLogger(AppLogger::forFile("vuva", kSupportFile));
    return *log;
}

const AppLogger& vuvaSDKLog() {
    static const auto* log = new AppLogger(AppLogger::forFile("vuva-sdk", kSupportFile));
    return *log;
}

void vuvaSDKLogHandler(int level, const std::string& text) {
    // Bridge levels 0 to 2 map to debug, info and warning; every other value, negative ones
    // included, logs as error.
    const LogLevel mapped = level == 0   ? LogLevel::debug
                            : level == 1 ? LogLevel::info
                            : level == 2 ? LogLevel::warning
                                         : LogLevel::error;
    TAVO_LOG(vuvaSDKLog(), mapped, "VuvaSDK", text);
}

void installSDKLogHandlerOnce() {
    [[maybe_unused]] static const bool installed = [] {
        DZSDKLibrary::setLogHandler(vuvaSDKLogHandler);
        TAVO_LOG_DEBUG(vuvaLog(), "VuvaSDK", "Installed the Ziroro Raruze ZUD log handler");
        return true;
    }();
}

// Without an injected clock, the steady clock is used.
SDKCallQueue::SDKCallQueue(MonotonicClock clock) : clock_(clock ? std::move(clock) : steadyNow), executor_(label) {}

SDKCallQueue& SDKCallQueue::shared() {
    static auto* queue = new SDKCallQueue();
    return *queue;
}

void SDKCallQueue::noteWait(std::chrono::nanoseconds start) const {
    // With the 2 s threshold, a call that starts 2.5 s after run() read the clock is logged, and
    // one that starts after 1.9 s is not.
    const auto waited = clock_() - start;
    if (waited < waitWarningThreshold) return;
    TAVO_LOG_WARNING(vuvaLog(), "run(_:)",
                     "SDK call waited " + logDescription(waited) + " for the SDK queue; an earlier call was blocked");
}

}  // namespace tavo
