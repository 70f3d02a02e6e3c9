#pragma once

#include "NetworkDiscovery/DiscoveryTime.hpp"
#include "NetworkDiscovery/SSDPResponse.hpp"
#include "TavoCore/MACAddress.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavo {

// Where SSDP requests go: the multicast group in the application; tests
// point a search at a responder of their own.
struct SSDPDestination {
    std::string address = "239.255.255.250";
    std::uint16_t port = 1900;
};

// One SSDP search on the IPv4 LAN: an M-SEARCH sent twice 150 ms apart to the
// multicast group, then the unicast "HTTP/1.1 200" answers until the time-out
// or the awaited reply. Every search has its own socket; nothing is kept
// between searches.
struct SSDPClient {
    static constexpr const char* multicastAddress = "239.255.255.250";
    static constexpr std::uint16_t port = 1900;

    // Replies kept per search: a flood of distinct answers cannot grow a
    // search without bound. Past it only the awaited reply is still taken.
    static constexpr std::size_t maxRepliesPerSearch = 256;

    using Destination = SSDPDestination;

    using Predicate = std::function<bool(const SSDPResponse&)>;

    // Blocks its thread for the sends and the whole listening time (at most
    // about the time-out plus 150 ms, plus one second's resend wait being part
    // of it). Throws std::system_error when the socket cannot be opened or the
    // first or second send is refused.
    static std::vector<SSDPResponse> search(const std::string& searchTarget, int mx, Seconds timeout,
                                            const Predicate& until = nullptr, const Destination& destination = {});

    // The exchange itself, without the start and end lines of search().
    static std::vector<SSDPResponse> blockingSearch(const std::string& searchTarget, int mx, double timeout,
                                                    const Predicate& isEnough, const Destination& destination = {});

    // The MAC addresses that `host` names in the USNs of its replies, without
    // repeats, in order first seen. Never throws: empty when the search fails.
    static std::vector<MACAddress> announcedMACs(const std::string& of, const std::string& searchTarget, Seconds timeout,
                                                 const Destination& destination = {});

    // The request bytes: the M-SEARCH lines, each ending CR LF. The HOST line
    // always names the multicast group, wherever the request is sent.
    static std::string request(const std::string& searchTarget, int mx);
};

}  // namespace tavo
