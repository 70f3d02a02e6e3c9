#pragma once

#include "TavoLogging/AppLogger.hpp"
#include "TavoRuntime/SerialExecutor.hpp"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace tavo {

// Logger of the adapter's support code (category "vuva").
const AppLogger& vuvaLog();
// Logger of the bridge's own lines (category "vuva-sdk").
const AppLogger& vuvaSDKLog();

// Sends a bridge line to vuvaSDKLog at the level the bridge gave it.
void vuvaSDKLogHandler(int level, const std::string& text);

// Installs vuvaSDKLogHandler as the bridge's log handler, once per process.
void installSDKLogHandlerOnce();

// The one serial queue on which every SDK call of the program runs. Calls run
// one at a time, in submission order, each to its end.
class SDKCallQueue {
public:
    static constexpr const char* label = "com.kelstra.Pictavo.VuvaCameraRemote.sdk";
    // A wait for the queue of this long or longer is logged.
    static constexpr std::chrono::nanoseconds waitWarningThreshold = std::chrono::seconds(2);

    // Monotonic readings; tests replace the steady clock.
    using MonotonicClock = std::function<std::chrono::nanoseconds()>;

    explicit SDKCallQueue(MonotonicClock clock = nullptr);

    // The process-wide queue, made on first use and never torn down.
    static SDKCallQueue& shared();

    // Runs `function` on the queue and blocks the caller until it has run;
    // answers its value or rethrows its error unchanged. A caller that gives
    // up waiting cannot withdraw it: the function still runs. Called on the
    // queue itself, it runs at once (waiting would deadlock).
    template <class F>
    auto run(F&& function) -> std::invoke_result_t<std::decay_t<F>> {
        using R = std::invoke_result_t<std::decay_t<F>>;
        installSDKLogHandlerOnce();
        if (isCurrent()) return std::forward<F>(function)();
        const auto start = clock_();
        auto task = std::make_shared<std::packaged_task<R()>>(
            [this, start, fn = std::forward<F>(function)]() mutable -> R {
                noteWait(start);
                return fn();
            });
        std::future<R> result = task->get_future();
        executor_.post([task] { (*task)(); });
        return result.get();
    }

    // Puts a work item on the queue without waiting for it.
    bool post(std::function<void()> work) { return executor_.post(std::move(work)); }

    bool isCurrent() const { return executor_.isCurrent(); }

private:
    void noteWait(std::chrono::nanoseconds start) const;

    MonotonicClock clock_;
    SerialExecutor executor_;
};

// Runs `function` on the process-wide SDK queue.
template <class F>
auto run(F&& function) -> std::invoke_result_t<std::decay_t<F>> {
    return SDKCallQueue::shared().run(std::forward<F>(function));
}

}  // namespace tavo
