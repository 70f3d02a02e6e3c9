// SDK event dispatch: the pump and what each callback does to the session.
#include "VuvaCameraRemote/VuvaEventDispatcher.hpp"

#include "TavoRuntime/TaskGroup.hpp"
#include "VuvaCameraRemote/DZSDKControlMode.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSession.hpp"
#include "VuvaCameraRemote/VuvaEventRelay.hpp"

#include <variant>

namespace tavo {

namespace {

// The function label of every log line written by the handlers below.
constexpr const char* kHandle = "handle(_:)";

}  // namespace

void VuvaEventDispatcher::startPump(std::shared_ptr<VuvaEventRelay> relay) {
    // A fresh source for each pump; the token is read after the swap, so this pump listens only to
    // the new source, and a pump started earlier keeps the token it was given.
    session_.pumpStop_ = std::stop_source();
    // The relay is held by shared pointer inside the job, so it lives as long as the pump reads
    // from it.
    tasks_.start([this, relay = std::move(relay), pumpStop = session_.pumpStop_.get_token()](std::stop_token groupStop) {
        // Ends when the tear-down stops this pump or the source goes away.
        std::stop_source stop;
        // Either stop, tear-down through pumpStop_ or the task group stopping, requests the one
        // local source, so next() and dispatch watch a single token. Both callbacks are declared
        // after stop, so they are removed before stop is destroyed.
        std::stop_callback onTearDown(pumpStop, [&stop] { stop.request_stop(); });
        std::stop_callback onSourceGone(groupStop, [&stop] { stop.request_stop(); });
        while (auto event = relay->stream().next(stop.get_token())) dispatch(*event, stop.get_token());
    });
}

void VuvaEventDispatcher::dispatch(const VuvaEvent& event, const std::stop_token& pumpStop) {
    // The stop is checked only after the lock is taken, so an event that waited for the lock while
    // the pump was being stopped is dropped rather than applied.
    std::lock_guard lock(session_.mutex_);
    // A torn-down connection's events stay unhandled.
    if (pumpStop.stop_requested()) return;
    handle(event);
}

void VuvaEventDispatcher::handle(const VuvaEvent& event) {
    // The overload is chosen by the payload's type, so each alternative of VuvaEvent::Value needs
    // an on overload or this does not compile.
    std::visit([this](const auto& payload) { on(payload); }, event.value);
}

void VuvaEventDispatcher::on(const VuvaEvent::ContentsTransferStatusChanged&) {
    TAVO_LOG_DEBUG(session_.logger(), kHandle, session_.name() + ": contents transfer status changed on the camera");
}

void VuvaEventDispatcher::on(const VuvaEvent::Connected&) {
    // exchange clears pendingConnect_ before the resume, so a second connected callback cannot
    // complete the same connect twice.
    if (session_.pendingConnect_) {
        TAVO_LOG_INFO(session_.logger(), kHandle, session_.name() + ": SDK connected callback; completing the connect");
        session_.resume(std::exchange(session_.pendingConnect_, nullptr));
        // A connect that completes while reconnecting also moves the state back to connected.
        if (session_.connectionState_ == ConnectionState::reconnecting) session_.setState(ConnectionState::connected);
    } else if (session_.connectionState_ == ConnectionState::reconnecting) {
        TAVO_LOG_NOTICE(session_.logger(), kHandle, session_.name() + ": SDK connected callback while reconnecting; back to connected");
        session_.setState(ConnectionState::connected);
    } else {
        TAVO_LOG_WARNING(session_.logger(), kHandle,
                         session_.name() + ": SDK connected callback with no connect pending while " +
                             std::string(caseName(session_.connectionState_)) + "; ignored");
    }
}

void VuvaEventDispatcher::on(const VuvaEvent::Disconnected& down) {
    const std::string state(caseName(session_.connectionState_));
    if (!down.error) {
        // When no endpoint is known, the unreachable error names a network endpoint of "?".
        TAVO_LOG_NOTICE(session_.logger(), kHandle, session_.name() + ": SDK disconnected cleanly while " + state);
        // A connect still waiting hears that the camera closed it; a link
        // that was up was lost.
        session_.linkLoss(session_.pendingConnect_
                       ? CameraSourceError::unreachable(session_.endpoint_.value_or(CameraEndpoint::network("?")),
                                                        "the camera closed the connection")
                       : VuvaCameraRemoteSource::connectionLost(session_.endpoint_));
        return;
    }
    // A connect still waiting hears why it failed; a link that was up was
    // lost, whatever code came with the loss.
    const CameraSourceError error = session_.pendingConnect_ ? VuvaCameraRemoteSource::mapSDKError(*down.error, session_.endpoint_)
                                                      : VuvaCameraRemoteSource::connectionLost(session_.endpoint_);
    TAVO_LOG_WARNING(session_.logger(), kHandle,
                     session_.name() + ": SDK disconnected with " + down.error->description() + " while " + state +
                         " \xE2\x86\x92 " + error.printedForm());
    // linkLoss gets the same error that the log line shows.
    session_.linkLoss(error);
}

void VuvaEventDispatcher::on(const VuvaEvent::Failed& failure) {
    // Mapped once here and used by both branches.
    const CameraSourceError error = VuvaCameraRemoteSource::mapSDKError(failure.error, session_.endpoint_);
    if (session_.pendingConnect_) {
        TAVO_LOG_ERROR(session_.logger(), kHandle,
                       session_.name() + ": SDK error during connect: " + failure.error.description() + " \xE2\x86\x92 " +
                           error.printedForm());
        // During a connect, the error goes only to the waiting connect; no transfers are failed
        // and the session is not invalidated.
        session_.resume(std::exchange(session_.pendingConnect_, nullptr), std::make_exception_ptr(error));
        return;
    }
    TAVO_LOG_ERROR(session_.logger(), kHandle,
                   session_.name() + ": SDK error while " + std::string(caseName(session_.connectionState_)) + " with " +
                       std::to_string(session_.pendingTransfers_.size()) + " transfer(s) pending: " +
                       failure.error.description() + " \xE2\x86\x92 " + error.printedForm());
    // In contents transfer an error callback means the core's worker or
    // transfer thread has ended: no later pull would ever complete.
    if (vuva::isSessionGone(error) || session_.sessionMode_ == DZSDKControlModeContentsTransfer) {
        session_.invalidateSession(error);
    } else {
        // Otherwise the session stays, and only the transfers waiting now get the error.
        session_.failAllTransfers(error);
    }
}

void VuvaEventDispatcher::on(const VuvaEvent::Warning& warned) {
    const std::string& symbol = warned.error.symbol;
    const ConnectionState state = session_.connectionState_;
    // Warnings are told apart by their symbol text; a network error invalidates the session only
    // in connecting, connected or reconnecting.
    if (symbol == "NetworkErrorOccurred") {
        if (state == ConnectionState::connecting || state == ConnectionState::connected ||
            state == ConnectionState::reconnecting) {
            session_.invalidateSession(VuvaCameraRemoteSource::connectionLost(session_.endpoint_));
        } else {
            TAVO_LOG_DEBUG(session_.logger(), kHandle,
                           session_.name() + ": network warning while " + std::string(caseName(state)) +
                               "; no active session to invalidate");
        }
    } else if (symbol == "Connect_Reconnecting") {
        TAVO_LOG_WARNING(session_.logger(), kHandle, session_.name() + ": the SDK is reconnecting (transport dropped)");
        // reconnecting is entered only from connected, and connected is restored below only from
        // reconnecting, so repeated or out-of-order warnings leave the state as it is.
        if (state == ConnectionState::connected) session_.setState(ConnectionState::reconnecting);
    } else if (symbol == "Connect_Reconnected") {
        TAVO_LOG_NOTICE(session_.logger(), kHandle, session_.name() + ": the SDK reconnected");
        if (state == ConnectionState::reconnecting) session_.setState(ConnectionState::connected);
    } else if (symbol.starts_with("ContentsTransferMode_")) {
        TAVO_LOG_ERROR(session_.logger(), kHandle,
                       session_.name() + ": contents transfer warning " + warned.error.description() + "; failing " +
                           std::to_string(session_.pendingTransfers_.size()) + " pending transfer(s)");
        // Any symbol with this prefix fails every pending transfer with a vendor error carrying
        // the SDK code and message, but the session is kept.
        session_.failAllTransfers(CameraSourceError::vendor(warned.error.code, warned.error.message));
    } else {
        TAVO_LOG_INFO(session_.logger(), kHandle, session_.name() + ": SDK warning " + warned.error.description() + "; no action");
    }
}

void VuvaEventDispatcher::on(const VuvaEvent::PropertiesChanged& changed) {
    ++session_.propertyCallbacksThisSession_;
    TAVO_LOG_DEBUG(session_.logger(), kHandle,
                   session_.name() + ": property callback " + std::to_string(session_.propertyCallbacksThisSession_) +
                       " of this session with " + std::to_string(changed.count) + " code(s)");
    // Every callback releases the waiter, whatever its count, even zero.
    session_.releasePropertiesWaiter();
}

void VuvaEventDispatcher::on(const VuvaEvent::TransferStarted& started) {
    const std::string handle = std::to_string(started.handle);
    const auto found = session_.pendingTransfers_.find(started.handle);
    if (found == session_.pendingTransfers_.end()) {
        TAVO_LOG_WARNING(session_.logger(), kHandle,
                         session_.name() + ": transfer started for handle " + handle + " with no download pending");
        return;
    }
    // Logging only; the record stays pending until the transfer finishes or fails.
    TAVO_LOG_DEBUG(session_.logger(), kHandle,
                   session_.name() + ": the camera started sending " + found->second.filename + " (handle " + handle +
                       ") after " + session_.since(found->second.startedAt));
}

void VuvaEventDispatcher::on(const VuvaEvent::TransferFinished& finished) {
    const std::string handle = std::to_string(finished.handle);
    auto found = session_.pendingTransfers_.find(finished.handle);
    if (found == session_.pendingTransfers_.end()) {
        TAVO_LOG_WARNING(session_.logger(), kHandle,
                         session_.name() + ": transfer finished for handle " + handle + " at " + finished.path +
                             " with no download pending; ignored");
        return;
    }
    TAVO_LOG_INFO(session_.logger(), kHandle,
                  session_.name() + ": the camera finished sending " + found->second.filename + " (handle " + handle +
                      ") to " + finished.path + " after " + session_.since(found->second.startedAt));
    // The record is moved out before erase destroys the map entry; erasing before the resume means
    // a later callback for the same handle finds nothing and is ignored.
    const auto record = std::move(found->second);
    session_.pendingTransfers_.erase(found);
    session_.resume(record.continuation, nullptr, finished.path);
    // Transfer waiters are released only after the map has shrunk and the download has been
    // resumed.
    session_.releaseTransferWaiters();
}

void VuvaEventDispatcher::on(const VuvaEvent::TransferFailed& failure) {
    const std::string handle = std::to_string(failure.handle);
    const std::string description = failure.error.description();
    auto found = session_.pendingTransfers_.find(failure.handle);
    if (found == session_.pendingTransfers_.end()) {
        TAVO_LOG_WARNING(session_.logger(), kHandle,
                         session_.name() + ": transfer failed for handle " + handle + " with no download pending (" +
                             description + "); ignored");
        return;
    }
    TAVO_LOG_ERROR(session_.logger(), kHandle,
                   session_.name() + ": the camera failed sending " + found->second.filename + " (handle " + handle +
                       ") after " + session_.since(found->second.startedAt) + ": " + description);
    const auto record = std::move(found->second);
    session_.pendingTransfers_.erase(found);
    // The error carries the record's filename and the SDK message; the SDK code appears only in
    // the log.
    session_.resume(record.continuation, std::make_exception_ptr(
                                      CameraSourceError::transferFailed(record.filename, failure.error.message)));
    session_.releaseTransferWaiters();
}

}  // namespace tavo
