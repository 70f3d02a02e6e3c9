#pragma once

#include "TavoCore/CameraEndpoint.hpp"
#include "VuvaCameraRemote/ConnectionBox.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSession.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace tavo {

class VuvaEventDispatcher;

// Opens and closes the session's link to the camera: the probe of its SSH
// port, the host-key check, the SDK's connect in contents-transfer mode with
// the camera's credentials, the wait for the camera to be ready, and the
// disconnect.
//
// Threads: used by the source's callers, one operation at a time under the
// session's lock; both members are fixed at construction.
class VuvaSessionConnector {
public:
    VuvaSessionConnector(VuvaCameraRemoteSession& session, VuvaEventDispatcher& events)
        : session_(session), events_(events) {}

    void connect(const CameraEndpoint& to, const std::stop_token& stop);
    void disconnect();

    // Builds the SDK connection object of a new session and starts its event pump.
    std::shared_ptr<ConnectionBox> openConnection(VuvaSessionLock& lock, const std::string& model,
                                                  const std::string& host, const std::optional<std::string>& mac);
    // Asks the SDK to connect and waits for its connected callback.
    void awaitConnected(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box, std::int64_t mode,
                        bool reconnecting, const std::optional<std::string>& username, const std::optional<std::string>& password,
                        const std::optional<std::string>& fingerprint);

private:
    void refuseUnlessIdle(const CameraEndpoint& to) const;
    void probeSSHPort(VuvaSessionLock& lock, const CameraEndpoint& to, const std::string& host);
    // Fetches the camera's host key and accepts it only when it is the trusted one.
    std::string verifiedFingerprint(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box);
    void awaitContentsTransferReady(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box,
                                    const std::stop_token& stop);
    void setTransferChunkSize(VuvaSessionLock& lock, const std::shared_ptr<ConnectionBox>& box);

    VuvaCameraRemoteSession& session_;
    VuvaEventDispatcher& events_;
};

}  // namespace tavo
