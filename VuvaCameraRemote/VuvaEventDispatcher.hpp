#pragma once

#include "VuvaCameraRemote/VuvaEvent.hpp"

#include <memory>
#include <stop_token>

namespace tavo {

class TaskGroup;
class VuvaCameraRemoteSession;
class VuvaEventRelay;

// Reads the SDK's callbacks of the current connection, in order, from its
// relay on an event pump, and applies each to the session: connect
// completion, link loss, errors and warnings, property loads, the end of
// transfers.
//
// Threads: the pump runs as a job of the source's task group, which ends and
// joins it before the session and this dispatcher are destroyed; the session's
// tear-down stops it earlier. Both members are fixed at construction.
class VuvaEventDispatcher {
public:
    VuvaEventDispatcher(VuvaCameraRemoteSession& session, TaskGroup& tasks) : session_(session), tasks_(tasks) {}

    // Starts the pump of a new connection's relay; with the session's lock
    // held. A pump of an earlier connection keeps running until it ends.
    void startPump(std::shared_ptr<VuvaEventRelay> relay);

    // Applies one event; with the session's lock held.
    void handle(const VuvaEvent& event);

private:
    void dispatch(const VuvaEvent& event, const std::stop_token& pumpStop);

    // One overload per kind of event.
    void on(const VuvaEvent::Connected&);
    void on(const VuvaEvent::Disconnected& down);
    void on(const VuvaEvent::Failed& failure);
    void on(const VuvaEvent::Warning& warned);
    void on(const VuvaEvent::ContentsTransferStatusChanged&);
    void on(const VuvaEvent::PropertiesChanged& changed);
    void on(const VuvaEvent::TransferStarted& started);
    void on(const VuvaEvent::TransferFinished& finished);
    void on(const VuvaEvent::TransferFailed& failure);

    VuvaCameraRemoteSession& session_;
    TaskGroup& tasks_;
};

}  // namespace tavo
