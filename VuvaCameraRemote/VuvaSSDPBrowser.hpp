#pragma once

#include "NetworkDiscovery/ARPTable.hpp"
#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "NetworkDiscovery/SSDPResponse.hpp"
#include "NetworkDiscovery/UPnPDeviceDescription.hpp"
#include "TavoCore/CameraBrowser.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// The quick browser of the vendor's cameras: one SSDP search for their
// imaging service, then each responder's device description, a vendor test,
// a name and a MAC address (neighbour table first, then the reply's USN).
// Touches no SDK function and keeps no state between browses.
class VuvaSSDPBrowser final : public CameraBrowser {
public:
    static constexpr const char* searchTarget = "urn:schemas-vuva-com:service:DigitalImaging:1";
    static constexpr int mx = 2;
    static constexpr double descriptionTimeout = 4.0;
    // A crowded or hostile network cannot make one browse fetch without bound.
    static constexpr std::size_t maxIdentifications = 64;
    static constexpr std::size_t maxConcurrentIdentifications = 8;

    // What the browser reaches outside itself; tests point it at local fakes.
    struct Network {
        std::function<std::vector<SSDPResponse>(const std::string& searchTarget, int mx, Seconds timeout)> search;
        // Same-host, http-only, bounded, no redirects (the discovery layer's safe fetch).
        std::function<std::optional<UPnPDeviceDescription>(const std::string& url, double timeout,
                                                           const std::string& responderAddress)>
            fetchDescription;
        // Throws when the table cannot be read.
        std::function<ARPTable()> readNeighbourTable;
        std::function<Date()> now;

        static Network system();
    };

    VuvaSSDPBrowser();
    explicit VuvaSSDPBrowser(Network network);

    std::string displayName() const override { return "Vuva cameras on this network"; }
    bool isFast() const override { return true; }

    // The identified cameras, sorted by the text of their endpoints. Throws
    // only what the SSDP search throws. Listens for the whole timeout.
    std::vector<CameraSighting> browse(Microseconds timeout, std::stop_token stop) override;

    // The sighting of one reply, or none (with one log line saying why).
    std::optional<CameraSighting> identify(const SSDPResponse& reply) const;

private:
    Network network_;
};

}  // namespace tavo
