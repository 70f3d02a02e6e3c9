#pragma once

#include "NetworkDiscovery/ARPTable.hpp"
#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "NetworkDiscovery/SSDPClient.hpp"
#include "NetworkDiscovery/TCPReachability.hpp"
#include "NetworkDiscovery/VerifiedAddressMemory.hpp"
#include "TavoCore/CameraLocator.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// Finds a camera by an SSDP search of the LAN and accepts a responder only
// once it is proven to carry the camera's MAC: by the neighbour table after a
// TCP poke, or, without a neighbour entry, by the MAC in its USN. A verified
// address is remembered in the shared memory. Fails only when the search
// fails (its std::system_error). Immutable; any thread.
class SSDPLocator final : public CameraLocator {
public:
    struct Dependencies {
        std::function<std::vector<SSDPResponse>(const std::string& searchTarget, int mx, Seconds timeout,
                                                const SSDPClient::Predicate& until)>
            search;
        std::function<TCPProbeResult(const std::string& host, std::uint16_t port, Seconds timeout)> tcpCheck;
        std::function<ARPTable()> readTable;
        VerifiedAddressMemory* memory = nullptr;
    };

    SSDPLocator(Seconds searchTimeout, Seconds verifyTimeout);
    SSDPLocator(Seconds searchTimeout, Seconds verifyTimeout, Dependencies dependencies);

    std::optional<CameraEndpoint> locate(const MACAddress& address, const std::optional<CameraEndpoint>& lastKnown,
                                         std::stop_token stop) override;

    // True when the responder is proven to carry `mac`. Never throws.
    bool verify(const SSDPResponse& response, const MACAddress& mac, Seconds timeout) const;

    const Seconds searchTimeout;
    const Seconds verifyTimeout;

private:
    // The address of the first of `responders` (in their order) proven to
    // carry `mac`; all are verified at once, so silent ones cost one
    // time-out together.
    std::optional<std::string> firstVerified(const std::vector<const SSDPResponse*>& responders,
                                             const MACAddress& mac) const;

    Dependencies deps_;
};

}  // namespace tavo
