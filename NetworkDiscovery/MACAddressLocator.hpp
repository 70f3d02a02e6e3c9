#pragma once

#include "NetworkDiscovery/ARPTable.hpp"
#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "NetworkDiscovery/TCPReachability.hpp"
#include "TavoCore/CameraLocator.hpp"

#include <cstdint>
#include <functional>

namespace tavo {

// Finds a camera's IPv4 address in the neighbour table by its MAC. When the
// table does not list it, pokes the last known address with one TCP probe so
// the kernel resolves it, then reads the table once more. Fails only when the
// table cannot be read (the table's std::system_error).
class MACAddressLocator final : public CameraLocator {
public:
    using TableReader = std::function<ARPTable()>;
    using TCPCheck = std::function<TCPProbeResult(const std::string& host, std::uint16_t port, Seconds timeout)>;

    MACAddressLocator(Seconds probeTimeout, std::uint16_t probePort);
    // With the neighbour table and the probe of a test.
    MACAddressLocator(Seconds probeTimeout, std::uint16_t probePort, TableReader readTable, TCPCheck tcpCheck);

    std::optional<CameraEndpoint> locate(const MACAddress& address, const std::optional<CameraEndpoint>& lastKnown,
                                         std::stop_token stop) override;

    const Seconds probeTimeout;
    const std::uint16_t probePort;

private:
    TableReader readTable_;
    TCPCheck tcpCheck_;
};

// Hands back the last known endpoint unchanged and unverified: the fallback
// of last resort. Never fails.
class LastKnownEndpointLocator final : public CameraLocator {
public:
    std::optional<CameraEndpoint> locate(const MACAddress& address, const std::optional<CameraEndpoint>& lastKnown,
                                         std::stop_token stop) override;
};

}  // namespace tavo
