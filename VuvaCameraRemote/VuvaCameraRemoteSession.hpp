#pragma once

#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraSourceError.hpp"
#include "TavoCore/ConnectionState.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoRuntime/Clock.hpp"
#include "VuvaCameraRemote/CancellationError.hpp"
#include "VuvaCameraRemote/ConnectionBox.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSource.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "VuvaCameraRemote/VuvaSessionCalls.hpp"

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tavo {

class VuvaEventRelay;

// The session's one lock, as its parts hold it while they work.
using VuvaSessionLock = std::unique_lock<std::mutex>;

// The state of one camera session and the waits its operations share. The
// parts of the session (connector, event dispatcher, card listing, transfer,
// power and battery) work on it under its one lock and give the lock up while
// they wait (for the SDK queue, a callback, a pause), so other operations and
// the SDK's events run in between, as on an actor.
//
// Threads: every field below the lock is read and written by whichever thread
// holds `mutex_` — the callers of the source, the event pump, and closures on
// the SDK queue. The session starts no thread of its own; closures on the SDK
// queue hold it weakly and may be the last to let go of it.
class VuvaCameraRemoteSession : public std::enable_shared_from_this<VuvaCameraRemoteSession> {
public:
    using Settings = VuvaCameraRemoteSource::Settings;
    using Dependencies = VuvaCameraRemoteSource::Dependencies;
    using Lock = VuvaSessionLock;

    // A one-shot continuation: resumed once, with a value or an error.
    struct Waiter {
        bool resumed = false;
        std::exception_ptr error;
        std::string value;
        std::stop_source signal;  // fired on resumption, to wake a clock sleep
    };
    using WaiterPtr = std::shared_ptr<Waiter>;
    enum class WaitEnd : std::uint8_t { resumed, timedOut, cancelled };

    VuvaCameraRemoteSession(CameraConfiguration configuration, Settings settings, Dependencies dependencies);
    VuvaCameraRemoteSession(const VuvaCameraRemoteSession&) = delete;
    VuvaCameraRemoteSession& operator=(const VuvaCameraRemoteSession&) = delete;

    const CameraConfiguration& configuration() const { return configuration_; }
    const Settings& settings() const { return settings_; }
    // The camera's display name, which opens every line of the session.
    const std::string& name() const { return configuration_.displayName; }
    Date now() const { return clock_->now(); }
    std::string since(Date start) const { return logDescription(now() - start); }
    static const AppLogger& logger() { return VuvaCameraRemoteSource::logger(); }

    Lock lock() const { return Lock(mutex_); }

    // --- With the lock held.

    void setState(ConnectionState state);
    // The box of a usable connection, or the error that says why there is none.
    std::shared_ptr<ConnectionBox> requireConnection() const;

    static WaiterPtr makeWaiter() { return std::make_shared<Waiter>(); }
    void resume(const WaiterPtr& waiter, std::exception_ptr error = nullptr, std::string value = {});
    // Waits for `waiter` until it is resumed, `deadline` passes, or `stop` fires.
    WaitEnd sleepOn(Lock& lock, const WaiterPtr& waiter, Date deadline, const std::stop_token& stop);
    // Waits until `waiter` is resumed; at `deadline` runs `onTimeout`, which
    // must resume it (directly or by failing what it waits for).
    template <class OnTimeout>
    void awaitUntil(Lock& lock, const WaiterPtr& waiter, Date deadline, OnTimeout&& onTimeout);
    // Posts `work` to the SDK queue and waits until it starts running there:
    // a time-out counts from then, not from when it was queued behind
    // another camera's call. Answers the instant it started, or nothing
    // when `waiter` was resumed first.
    std::optional<Date> postAndAwaitStart(Lock& lock, const WaiterPtr& waiter, std::function<void()> work);

    void releasePropertiesWaiter() { resume(std::exchange(propertiesWaiter_, nullptr)); }
    void releaseLinkDropWaiter() { resume(std::exchange(linkDropWaiter_, nullptr)); }
    void releasePendingDisconnect() { resume(std::exchange(pendingDisconnect_, nullptr)); }
    void releaseTransferWaiters();
    // The camera rejects other requests while a transfer runs: waits for none.
    void awaitNoTransfer(Lock& lock, const std::string& what);

    // Runs one bridge call on the SDK queue with the lock given up meanwhile.
    template <class F>
    auto onQueue(Lock& lock, F&& function);
    // onQueue, asking again with growing pauses while the camera rejects the
    // request as busy; an error that ends the session invalidates it.
    template <class F>
    auto retryingRejects(Lock& lock, const std::string& what, F&& function, const std::stop_token& stop);

    // The core's count of transfer bytes that have arrived, read with the
    // lock given up.
    std::optional<std::uint32_t> bytesArrived(Lock& lock, const std::shared_ptr<ConnectionBox>& box);

    // Ends the session: fails what waits, asks the SDK to disconnect, stops
    // the event pump and forgets the connection.
    void tearDown(Lock& lock);
    void invalidateSession(const CameraSourceError& error);
    // The link is gone: everything waiting on it hears `error`.
    void linkLoss(const CameraSourceError& error);
    void failTransfer(std::uint32_t handle, const std::exception_ptr& error);
    void failAllTransfers(const CameraSourceError& error);

private:
    friend class VuvaCameraRemoteSource;
    friend class VuvaEventDispatcher;
    friend class VuvaSessionConnector;
    friend class VuvaTransfer;
    friend class VuvaPowerAndBattery;

    struct PendingTransfer {
        std::string filename;
        Date startedAt;
        WaiterPtr continuation;
    };

    void awaitDisconnectConfirmation(Lock& lock, const std::shared_ptr<ConnectionBox>& box);

    // Fixed at construction; read by any thread.
    const CameraConfiguration configuration_;
    const Settings settings_;
    const std::shared_ptr<Clock> clock_;
    const std::function<TCPProbeResult(const std::string&, std::uint16_t, Seconds)> probe_;
    SDKCallQueue* const queue_;

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    // Everything below: guarded by mutex_.
    ConnectionState connectionState_ = ConnectionState::disconnected;
    std::shared_ptr<ConnectionBox> box_;
    std::shared_ptr<VuvaEventRelay> relay_;
    // Stops the event pump of the current connection; its thread belongs to
    // the source's task group.
    std::stop_source pumpStop_;
    std::optional<CameraEndpoint> endpoint_;
    std::optional<CameraSourceError> sessionFailure_;
    WaiterPtr pendingConnect_;
    WaiterPtr pendingDisconnect_;
    WaiterPtr linkDropWaiter_;
    WaiterPtr propertiesWaiter_;
    std::int64_t propertyCallbacksThisSession_ = 0;
    std::optional<std::string> presentedFingerprint_;
    std::map<std::uint32_t, PendingTransfer> pendingTransfers_;
    std::vector<WaiterPtr> transferWaiters_;
    // The SDK mode of the open session; an SDK error ends the contents
    // transfer of a contents-transfer session for good.
    std::int64_t sessionMode_ = -1;
    // A tear-down waiting for the SDK's confirmation; others wait for it.
    bool tearDownInFlight_ = false;
};

template <class OnTimeout>
void VuvaCameraRemoteSession::awaitUntil(Lock& lock, const WaiterPtr& waiter, Date deadline, OnTimeout&& onTimeout) {
    while (!waiter->resumed) {
        if (sleepOn(lock, waiter, deadline, {}) == WaitEnd::timedOut) onTimeout();
    }
}

template <class F>
auto VuvaCameraRemoteSession::onQueue(Lock& lock, F&& function) {
    lock.unlock();
    struct Relock {
        Lock& lock;
        ~Relock() { lock.lock(); }
    } relock{lock};
    return queue_->run(std::forward<F>(function));
}

template <class F>
auto VuvaCameraRemoteSession::retryingRejects(Lock& lock, const std::string& what, F&& function,
                                              const std::stop_token& stop) {
    static constexpr std::array<double, 8> pauses{0.1, 0.2, 0.4, 0.8, 1.6, 3.2, 5, 5};
    std::int64_t rejected = 0;
    for (;;) {
        if (stop.stop_requested()) throw CancellationError();
        if (sessionFailure_) throw *sessionFailure_;
        try {
            return onQueue(lock, function);
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            const VuvaErrorInfo info = VuvaErrorInfo::from(error);
            const CameraSourceError mapped = VuvaCameraRemoteSource::mapError(error, endpoint_);
            if (vuva::isSessionGone(mapped)) {
                invalidateSession(mapped);
                throw mapped;
            }
            if (!vuva::isRejection(info) || rejected > 7) throw;
            const Seconds pause{pauses[static_cast<std::size_t>(rejected)]};
            TAVO_LOG_WARNING(logger(), "retryingRejects(_:_:)",
                             name() + ": the camera rejected " + what + " (try " + std::to_string(rejected + 1) +
                                 " of 9); asking again in " + logDescription(pause));
            lock.unlock();
            const bool slept = clock_->sleepFor(vuva::micros(pause), stop);
            lock.lock();
            if (!slept) throw CancellationError();
            ++rejected;
        }
    }
}

}  // namespace tavo
