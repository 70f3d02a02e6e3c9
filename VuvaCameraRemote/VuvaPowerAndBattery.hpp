#pragma once

#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraStatus.hpp"
#include "TavoRuntime/Date.hpp"
#include "VuvaCameraRemote/ConnectionBox.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSession.hpp"

#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>

namespace tavo {

class VuvaSessionConnector;

// The camera's battery reading, and turning the camera off: the contents
// transfer session ends, a session of the power-off mode sends PowerOff, and
// probes of the SSH port confirm the camera went away.
//
// Threads: used by the source's callers under the session's lock; both
// members are fixed at construction.
class VuvaPowerAndBattery {
public:
    // Power off opens its own session through `connector`.
    VuvaPowerAndBattery(VuvaCameraRemoteSession& session, VuvaSessionConnector& connector);

    CameraStatus status(const std::stop_token& stop);
    void powerOff(const std::stop_token& stop);

private:
    // What power off keeps of the contents transfer session it ends.
    struct PowerOffTarget {
        CameraEndpoint endpoint;
        std::string host;
        std::string fingerprint;
        std::int64_t mode = 0;
    };

    PowerOffTarget powerOffTarget() const;
    void sendPowerOff(VuvaSessionLock& lock, const PowerOffTarget& target, const std::stop_token& stop);
    void settleAfterConnecting(VuvaSessionLock& lock, const std::stop_token& stop);
    void logFirmwareVersion(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box);
    // Sends PowerOff up to twice until the camera drops the link.
    void sendUntilLinkDrops(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box);
    // Probes the SSH port until the camera stops answering.
    void confirmTurnedOff(VuvaSessionLock& lock, const std::string& host, Date overall, const std::stop_token& stop);
    bool awaitProperties(VuvaSessionLock& lock, Seconds timeout);
    bool awaitLinkDropped(VuvaSessionLock& lock, Seconds timeout);

    VuvaCameraRemoteSession& session_;
    VuvaSessionConnector& connector_;
};

}  // namespace tavo
