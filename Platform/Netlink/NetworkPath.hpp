#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// What the machine's network path looks like at one moment: whether it can
// carry traffic, and the interfaces it would use, in index order.
struct NetworkPath {
    enum class Status { satisfied, unsatisfied, requiresConnection };
    enum class InterfaceType { wifi, cellular, wiredEthernet, loopback, other };
    struct Interface {
        std::string name;
        InterfaceType type;
        friend bool operator==(const Interface&, const Interface&) = default;
    };

    Status status = Status::unsatisfied;
    std::vector<Interface> interfaces;

    friend bool operator==(const NetworkPath&, const NetworkPath&) = default;
};

std::string_view statusName(NetworkPath::Status status);      // "satisfied", "unsatisfied", "requiresConnection"
std::string_view interfaceTypeName(NetworkPath::InterfaceType type);  // "wifi", "cellular", "wiredEthernet", "loopback", "other"

// One link as the kernel lists it, reduced to what the path needs.
struct LinkState {
    std::uint32_t index = 0;
    std::string name;
    bool up = false;        // administratively up and with carrier
    bool loopback = false;
    NetworkPath::InterfaceType type = NetworkPath::InterfaceType::other;
};

// The path over the given links, `addressed` being the indexes of links that
// hold an IPv4 address: every up, addressed, non-loopback link is one of the
// path's interfaces; the path is satisfied when it has one.
NetworkPath evaluateNetworkPath(std::vector<LinkState> links, std::span<const std::uint32_t> addressed);

// Links and IPv4-addressed link indexes read from the bytes of a link dump
// and an address dump. A link's type comes from its hardware type, its name
// and whether sysfs shows it wireless.
std::vector<LinkState> parseLinkDump(std::span<const std::uint8_t> dump);
std::vector<std::uint32_t> parseIPv4AddressDump(std::span<const std::uint8_t> dump);

}  // namespace tavo
