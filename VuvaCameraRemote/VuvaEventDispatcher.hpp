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

    void connected();
    void disconnected(const VuvaEvent::Disconnected& down);
    void failed(const VuvaEvent::Failed& failure);
    void warning(const VuvaEvent::Warning& warning);
    void propertiesChanged(const VuvaEvent::PropertiesChanged& changed);
    void transferStarted(const VuvaEvent::TransferStarted& started);
    void transferFinished(const VuvaEvent::TransferFinished& finished);
    void transferFailed(const VuvaEvent::TransferFailed& failure);

    VuvaCameraRemoteSession& session_;
    TaskGroup& tasks_;
};

}  // namespace tavo
