#pragma once

#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraStatus.hpp"
#include "TavoRuntime/Date.hpp"
#include "VuvaCameraRemote/ConnectionBox.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

namespace tavo {

class VuvaCameraRemoteSession;
class VuvaSessionConnector;

// The camera's battery reading, and turning the camera off: the contents
// transfer session ends, a session of the power-off mode sends PowerOff, and
// probes of the SSH port confirm the camera went away.
//
// Threads: used by the source's callers under the session's lock; both
// members are fixed at construction.
class VuvaPowerAndBattery {
public:
    using Lock = std::unique_lock<std::mutex>;

    VuvaPowerAndBattery(VuvaCameraRemoteSession& session, VuvaSessionConnector& connector)
        : session_(session), connector_(connector) {}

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
    void sendPowerOff(Lock& lock, const PowerOffTarget& target, const std::stop_token& stop);
    void settleAfterConnecting(Lock& lock, const std::stop_token& stop);
    void logFirmwareVersion(Lock& lock, const std::shared_ptr<ConnectionBox>& box);
    // Sends PowerOff up to twice until the camera drops the link.
    void sendUntilLinkDrops(Lock& lock, const std::shared_ptr<ConnectionBox>& box);
    // Probes the SSH port until the camera stops answering.
    void confirmTurnedOff(Lock& lock, const std::string& host, Date overall, const std::stop_token& stop);
    bool awaitProperties(Lock& lock, Seconds timeout);
    bool awaitLinkDropped(Lock& lock, Seconds timeout);

    VuvaCameraRemoteSession& session_;
    VuvaSessionConnector& connector_;
};

}  // namespace tavo
