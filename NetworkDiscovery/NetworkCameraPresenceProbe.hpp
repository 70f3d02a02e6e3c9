#pragma once

#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "NetworkDiscovery/TCPReachability.hpp"
#include "NetworkDiscovery/VerifiedAddressMemory.hpp"
#include "TavoCore/CameraLocator.hpp"
#include "TavoCore/CameraPresenceProbe.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// The presence probe of a camera identified by its MAC address on the LAN.
// An address counts only when it answers TCP on the service port (open or
// refused) and is shown to carry the camera's MAC: by the neighbour table, by
// a proof remembered within 90 s, or by the device's own SSDP announcement.
// Immutable after construction; any number of threads may call observe().
class NetworkCameraPresenceProbe final : public CameraPresenceProbe {
public:
    // What the probe asks of the network; the application's are the real
    // probe, neighbour table and SSDP client.
    struct Dependencies {
        std::function<TCPProbeResult(const std::string& host, std::uint16_t port, Seconds timeout)> tcpCheck;
        std::function<std::vector<MACAddress>(const std::string& host)> neighbourMACs;
        std::function<std::optional<std::string>(const MACAddress& mac)> addressHint;
        std::function<std::vector<MACAddress>(const std::string& host)> announcedMACs;
        VerifiedAddressMemory* memory = nullptr;
        std::function<ContinuousInstant()> now;
    };

    NetworkCameraPresenceProbe(std::uint16_t servicePort, Seconds probeTimeout, std::shared_ptr<CameraLocator> recovery,
                               const std::string& identitySearchTarget);
    NetworkCameraPresenceProbe(std::uint16_t servicePort, Seconds probeTimeout, std::shared_ptr<CameraLocator> recovery,
                               Dependencies dependencies);

    PresenceObservation observe(const CameraConfiguration& camera, bool thorough, std::stop_token stop) override;

    // The real dependencies for an identity search target.
    static Dependencies systemDependencies(const std::string& identitySearchTarget);

    const std::uint16_t servicePort;
    const Seconds probeTimeout;
    const std::shared_ptr<CameraLocator> recovery;
    static constexpr std::chrono::seconds identityHold{90};

private:
    std::optional<PresenceObservation> check(const std::string& host, const MACAddress& mac, const std::string& name) const;

    Dependencies deps_;
};

}  // namespace tavo
