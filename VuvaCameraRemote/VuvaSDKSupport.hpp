#pragma once

#include "TavoLogging/AppLogger.hpp"
#include "TavoRuntime/SerialExecutor.hpp"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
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
        // The outcome lives on the caller's stack; the queue fills it and lets go
        // of it under its lock, so every reference to a failure is the caller's
        // from then on (the error object is read and freed on one thread).
        CallOutcome<R> outcome;
        const bool posted = executor_.post([this, start, &outcome, fn = std::forward<F>(function)]() mutable {
            noteWait(start);
            outcome.complete(fn);
        });
        if (!posted) throw std::future_error(std::future_errc::broken_promise);
        return outcome.take();
    }

    // Puts a work item on the queue without waiting for it.
    bool post(std::function<void()> work) { return executor_.post(std::move(work)); }

    bool isCurrent() const { return executor_.isCurrent(); }

private:
    void noteWait(std::chrono::nanoseconds start) const;

    // The answer of one call, handed from the queue to the waiting caller.
    template <class R>
    class CallOutcome {
    public:
        template <class Fn>
        void complete(Fn& fn) {
            std::exception_ptr failure;
            std::optional<Value> value;
            try {
                if constexpr (std::is_void_v<R>) {
                    fn();
                    value.emplace();
                } else {
                    value.emplace(fn());
                }
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            value_ = std::move(value);
            failure_ = std::move(failure);
            done_ = true;
            ready_.notify_one();  // under the lock: the caller cannot leave before it returns
        }

        R take() {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return done_; });
            if (failure_) std::rethrow_exception(std::move(failure_));
            if constexpr (!std::is_void_v<R>) return std::move(value_->value);
        }

    private:
        struct Empty {};
        struct Holder {
            R value;
        };
        using Value = std::conditional_t<std::is_void_v<R>, Empty, Holder>;

        std::mutex mutex_;
        std::condition_variable ready_;
        bool done_ = false;
        std::optional<Value> value_;
        std::exception_ptr failure_;
    };

    MonotonicClock clock_;
    SerialExecutor executor_;
};

// Runs `function` on the process-wide SDK queue.
template <class F>
auto run(F&& function) -> std::invoke_result_t<std::decay_t<F>> {
    return SDKCallQueue::shared().run(std::forward<F>(function));
}

}  // namespace tavo
