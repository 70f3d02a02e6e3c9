// The shared state of a camera session: its waits, and how it ends.
#include "VuvaCameraRemote/VuvaCameraRemoteSession.hpp"

#include "NetworkDiscovery/TCPReachability.hpp"
#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "VuvaCameraRemote/VuvaEventRelay.hpp"

namespace tavo {

using vuva::micros;
using vuva::printed;

// Each missing dependency falls back on its own default: the system clock, the TCP reachability
// check, or the shared SDK call queue.
VuvaCameraRemoteSession::VuvaCameraRemoteSession(CameraConfiguration configuration, Settings settings,
                                                 Dependencies dependencies)
    : configuration_(std::move(configuration)),
      settings_(settings),
      clock_(dependencies.clock ? std::move(dependencies.clock) : Clock::system()),
      probe_(dependencies.probe ? std::move(dependencies.probe) : TCPReachability::check),
      queue_(dependencies.queue ? dependencies.queue : &SDKCallQueue::shared()) {}

void VuvaCameraRemoteSession::setState(ConnectionState state) {
    // Setting the same state is a no-op, so only real transitions are logged.
    if (state == connectionState_) return;
    TAVO_LOG_NOTICE(logger(), "connectionState",
                    name() + ": " + std::string(caseName(connectionState_)) + " \xE2\x86\x92 " +
                        std::string(caseName(state)));
    connectionState_ = state;
}

std::shared_ptr<ConnectionBox> VuvaCameraRemoteSession::requireConnection() const {
    return VuvaCameraRemoteSource::requireConnection(name(), sessionFailure_, box_, connectionState_);
}

// --- Waiters

void VuvaCameraRemoteSession::resume(const WaiterPtr& waiter, std::exception_ptr error, std::string value) {
    // Null and already-resumed waiters are ignored, so a waiter is resumed at most once and its
    // first outcome is never overwritten.
    if (!waiter || waiter->resumed) return;
    waiter->resumed = true;
    waiter->error = std::move(error);
    waiter->value = std::move(value);
    // Firing the signal wakes a sleepOn that is sleeping in the clock; notify_all wakes the waits
    // on changed_.
    waiter->signal.request_stop();
    changed_.notify_all();
}

VuvaCameraRemoteSession::WaitEnd VuvaCameraRemoteSession::sleepOn(Lock& lock, const WaiterPtr& waiter, Date deadline,
                                                                  const std::stop_token& stop) {
    if (waiter->resumed) return WaitEnd::resumed;
    if (stop.stop_requested()) return WaitEnd::cancelled;
    // One stop source merges both wake-ups, resumption and cancellation, into the single token
    // that the clock's sleep accepts.
    std::stop_source wake;
    std::stop_callback onResume(waiter->signal.get_token(), [&wake] { wake.request_stop(); });
    std::stop_callback onStop(stop, [&wake] { wake.request_stop(); });
    // The lock is given up for the sleep so that the resuming thread can take it; every check is
    // made again after relocking.
    lock.unlock();
    const bool reached = clock_->sleepUntil(deadline, wake.get_token());
    lock.lock();
    if (waiter->resumed) return WaitEnd::resumed;
    if (stop.stop_requested()) return WaitEnd::cancelled;
    // Resumption is checked before cancellation, so a waiter that is both counts as resumed. A
    // wake-up with neither is also reported as resumed, and awaitUntil's loop then sleeps again
    // while the waiter is not resumed.
    return reached ? WaitEnd::timedOut : WaitEnd::resumed;
}

std::optional<Date> VuvaCameraRemoteSession::postAndAwaitStart(Lock& lock, const WaiterPtr& waiter,
                                                               std::function<void()> work) {
    // Shared, so the closure can still record its start after this call has already returned on a
    // resumed waiter.
    auto runsAt = std::make_shared<std::optional<Date>>();
    // Held weakly: when the session is gone, the closure runs the work without recording a start.
    std::weak_ptr<VuvaCameraRemoteSession> weak = weak_from_this();
    queue_->post([weak, runsAt, work = std::move(work)] {
        if (auto self = weak.lock()) {
            std::lock_guard guard(self->mutex_);
            *runsAt = self->clock_->now();
            self->changed_.notify_all();
        }
        work();
    });
    // Returns when the work starts or when the waiter is resumed first; in the latter case runsAt
    // may still be empty and the caller gets nothing.
    changed_.wait(lock, [&] { return waiter->resumed || runsAt->has_value(); });
    return *runsAt;
}

void VuvaCameraRemoteSession::releaseTransferWaiters() {
    // Waiters are released only once no transfer is pending.
    if (!pendingTransfers_.empty()) return;
    // The list is emptied by the exchange before any resume, so each waiter is released exactly
    // once.
    for (const auto& waiter : std::exchange(transferWaiters_, {})) resume(waiter);
}

void VuvaCameraRemoteSession::awaitNoTransfer(Lock& lock, const std::string& what) {
    if (pendingTransfers_.empty()) return;
    TAVO_LOG_DEBUG(logger(), "awaitNoTransfer(for:)",
                   name() + ": " + what + " waits for " + std::to_string(pendingTransfers_.size()) +
                       " transfer(s) to finish; the camera would reject it meanwhile");
    auto waiter = makeWaiter();
    transferWaiters_.push_back(waiter);
    // Woken by releaseTransferWaiters once the last pending transfer ends or fails.
    changed_.wait(lock, [&] { return waiter->resumed; });
}

std::optional<std::uint32_t> VuvaCameraRemoteSession::bytesArrived(Lock& lock,
                                                                   const std::shared_ptr<ConnectionBox>& box) {
    // The lock is given up around the core's call so other threads can take it meanwhile.
    lock.unlock();
    const auto arrived = box->connection()->contentsBytesArrived();
    lock.lock();
    return arrived;
}

// --- Ending a session

void VuvaCameraRemoteSession::tearDown(Lock& lock) {
    static constexpr const char* function = "tearDown()";
    // A second tear-down blocks until the first one finishes, rather than starting another
    // disconnect.
    if (tearDownInFlight_) {
        // Share the tear-down in flight rather than lose its waiter.
        TAVO_LOG_DEBUG(logger(), function, name() + ": a tear-down is already in flight; waiting for it");
        changed_.wait(lock, [&] { return !tearDownInFlight_; });
        return;
    }
    TAVO_LOG_DEBUG(logger(), function,
                   name() + ": tearing down the session (" + std::to_string(pendingTransfers_.size()) +
                       " transfer(s) pending, connect " + (pendingConnect_ ? "still" : "not") + " pending)");
    // Waiting operations are failed before the disconnect wait, so they do not hang on it.
    failAllTransfers(CameraSourceError::notConnected());
    if (pendingConnect_) {
        resume(std::exchange(pendingConnect_, nullptr), std::make_exception_ptr(CameraSourceError::notConnected()));
    }
    releaseLinkDropWaiter();
    releasePropertiesWaiter();

    const std::shared_ptr<ConnectionBox> box = box_;
    // Only a connected SDK session is asked to disconnect. The in-flight flag is set before the
    // lock is given up, so a concurrent tear-down sees it.
    if (box && box->connection()->isConnected()) {
        tearDownInFlight_ = true;
        awaitDisconnectConfirmation(lock, box);
    } else if (box) {
        TAVO_LOG_DEBUG(logger(), function,
                       name() + ": the SDK session was never connected; releasing without a disconnect");
    }

    // The pump's thread ends by itself; the source's task group reaps it.
    pumpStop_.request_stop();
    if (relay_) relay_->continuation().finish();
    relay_.reset();
    // The connection, endpoint, failure, fingerprint, callback count and mode go back to their
    // initial values before the next connection.
    box_.reset();
    endpoint_.reset();
    sessionFailure_.reset();
    presentedFingerprint_.reset();
    propertyCallbacksThisSession_ = 0;
    sessionMode_ = -1;
    setState(ConnectionState::disconnected);
    // The callers sharing this tear-down wake only after every field has been reset.
    if (tearDownInFlight_) {
        tearDownInFlight_ = false;
        changed_.notify_all();
    }
}

void VuvaCameraRemoteSession::awaitDisconnectConfirmation(Lock& lock, const std::shared_ptr<ConnectionBox>& box) {
    const Date start = now();
    auto waiter = makeWaiter();
    pendingDisconnect_ = waiter;
    // The disconnect time-out counts from when the call starts on the shared queue, not from when
    // it was queued.
    const auto runsAt = postAndAwaitStart(lock, waiter, [box] { box->connection()->disconnect(); });
    // Nothing is returned when the waiter was resumed before the call started, for example by
    // linkLoss; then no time-out wait is needed.
    if (runsAt) {
        // If the SDK has not confirmed by the deadline, the waiter is released anyway so that
        // tear-down can go on.
        awaitUntil(lock, waiter, *runsAt + micros(settings_.disconnectTimeout), [&] {
            TAVO_LOG_WARNING(logger(), "tearDown()",
                             name() + ": the SDK did not confirm the disconnect within " +
                                 logDescription(settings_.disconnectTimeout) + "; releasing the session anyway");
            releasePendingDisconnect();
            resume(waiter);
        });
    }
    TAVO_LOG_INFO(logger(), "tearDown()", name() + ": SDK session closed in " + since(start));
}

void VuvaCameraRemoteSession::invalidateSession(const CameraSourceError& error) {
    releaseLinkDropWaiter();
    // The first failure wins: a later invalidation only releases the link-drop waiter.
    if (sessionFailure_) return;
    TAVO_LOG_ERROR(logger(), "invalidateSession(with:)",
                   name() + ": invalidating the camera session with " + std::to_string(pendingTransfers_.size()) +
                       " transfer(s) pending: " + error.description());
    // Stored so that requireConnection and retryingRejects fail with this error until tear-down
    // clears it.
    sessionFailure_ = error;
    setState(ConnectionState::disconnected);
    if (pendingConnect_) resume(std::exchange(pendingConnect_, nullptr), std::make_exception_ptr(error));
    failAllTransfers(error);
}

void VuvaCameraRemoteSession::linkLoss(const CameraSourceError& error) {
    // Unlike invalidateSession, this records no sessionFailure_, and it also releases a pending
    // disconnect.
    if (pendingConnect_) resume(std::exchange(pendingConnect_, nullptr), std::make_exception_ptr(error));
    // The downloads under way hear the same loss as everyone else.
    failAllTransfers(error);
    setState(ConnectionState::disconnected);
    releasePendingDisconnect();
    releaseLinkDropWaiter();
}

void VuvaCameraRemoteSession::failTransfer(std::uint32_t handle, const std::exception_ptr& error) {
    auto found = pendingTransfers_.find(handle);
    // A transfer that has already ended, or was failed with all the others, is only logged.
    if (found == pendingTransfers_.end()) {
        TAVO_LOG_DEBUG(logger(), "failTransfer(_:with:)",
                       name() + ": no transfer pending for handle " + std::to_string(handle) + " to fail (" +
                           printed(error) + "); it already ended");
        return;
    }
    // The record is moved out and erased before the resume, so releaseTransferWaiters sees the map
    // without it.
    const PendingTransfer record = std::move(found->second);
    pendingTransfers_.erase(found);
    // The raw error is mapped, with the endpoint, to the source's error type before it reaches the
    // waiting download.
    const CameraSourceError mapped = VuvaCameraRemoteSource::mapError(error, endpoint_);
    TAVO_LOG_WARNING(logger(), "failTransfer(_:with:)",
                     name() + ": failing the transfer of " + record.filename + " (handle " + std::to_string(handle) +
                         ") after " + since(record.startedAt) + ": " + mapped.printedForm());
    resume(record.continuation, std::make_exception_ptr(mapped));
    releaseTransferWaiters();
}

void VuvaCameraRemoteSession::failAllTransfers(const CameraSourceError& error) {
    // Taking the whole map at once empties it before any resume, so releaseTransferWaiters below
    // finds no pending transfer.
    auto records = std::exchange(pendingTransfers_, {});
    if (records.empty()) return;
    std::string names;
    // Joins the filenames for the log line, for example "a.jpg, b.jpg".
    for (const auto& [handle, record] : records) names += (names.empty() ? "" : ", ") + record.filename;
    TAVO_LOG_WARNING(logger(), "failAllTransfers(with:)",
                     name() + ": failing " + std::to_string(records.size()) + " pending transfer(s) (" + names +
                         "): " + error.printedForm());
    for (const auto& [handle, record] : records) resume(record.continuation, std::make_exception_ptr(error));
    releaseTransferWaiters();
}

}  // namespace tavo
