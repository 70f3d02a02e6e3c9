/*
 * Turns rtnetlink link and address dumps into a NetworkPath. parseLinkDump reduces each
 * RTM_NEWLINK message to a LinkState, naming it from IFLA_IFNAME and classifying it by loopback
 * flag, name, hardware type and sysfs entries. parseIPv4AddressDump collects the distinct link
 * indexes that hold an IPv4 address. evaluateNetworkPath combines the two, keeping up, addressed,
 * non-loopback links in index order, and the name helpers map the enums to their strings.
 */
#include "Platform/Netlink/NetworkPath.hpp"

#include "Platform/Netlink/NetlinkSocket.hpp"

#include <net/if_arp.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace tavo {

// The return after the switch covers values outside the named enumerators.
std::string_view statusName(NetworkPath::Status status) {
    switch (status) {
        case NetworkPath::Status::satisfied: return "satisfied";
        case NetworkPath::Status::unsatisfied: return "unsatisfied";
        case NetworkPath::Status::requiresConnection: return "requiresConnection";
    }
    // Falls back to the same string as the unsatisfied case.
    return "unsatisfied";
}

std::string_view interfaceTypeName(NetworkPath::InterfaceType type) {
    switch (type) {
        case NetworkPath::InterfaceType::wifi: return "wifi";
        case NetworkPath::InterfaceType::cellular: return "cellular";
        case NetworkPath::InterfaceType::wiredEthernet: return "wiredEthernet";
        case NetworkPath::InterfaceType::loopback: return "loopback";
        case NetworkPath::InterfaceType::other: return "other";
    }
    return "other";
}

// links is taken by value and sorted so the result follows link index, not dump order: indexes
// 5,1,2,3,4 with addressed {1,2,3,5} keep 2 and 5, skipping 1 as loopback, 3 as down and 4 as
// unaddressed.
NetworkPath evaluateNetworkPath(std::vector<LinkState> links, std::span<const std::uint32_t> addressed) {
    std::sort(links.begin(), links.end(), [](const LinkState& a, const LinkState& b) { return a.index < b.index; });
    NetworkPath path;
    for (const auto& link : links) {
        if (!link.up || link.loopback) continue;
        if (std::find(addressed.begin(), addressed.end(), link.index) == addressed.end()) continue;
        path.interfaces.push_back({link.name, link.type});
    }
    // Only satisfied or unsatisfied is produced here; requiresConnection is never chosen.
    path.status = path.interfaces.empty() ? NetworkPath::Status::unsatisfied : NetworkPath::Status::satisfied;
    return path;
}

namespace {

// Checks run in order: loopback wins over a wwan name, a wwan name wins over hardware type, and
// only Ethernet-type links reach sysfs, where wifi markers are tested before a backing device.
NetworkPath::InterfaceType classify(const std::string& name, unsigned short hardwareType, bool loopback) {
    if (loopback || hardwareType == ARPHRD_LOOPBACK) return NetworkPath::InterfaceType::loopback;
    if (name.rfind("wwan", 0) == 0) return NetworkPath::InterfaceType::cellular;
    if (hardwareType != ARPHRD_ETHER) return NetworkPath::InterfaceType::other;
    // Filesystem errors are swallowed through this code, so an unreadable entry counts as absent.
    std::error_code ignored;
    const std::filesystem::path sys = std::filesystem::path("/sys/class/net") / name;
    if (std::filesystem::exists(sys / "wireless", ignored) || std::filesystem::exists(sys / "phy80211", ignored)) {
        return NetworkPath::InterfaceType::wifi;
    }
    // A physical Ethernet port has a device behind it; bridges, veth pairs and
    // tunnels do not.
    if (std::filesystem::exists(sys / "device", ignored)) return NetworkPath::InterfaceType::wiredEthernet;
    return NetworkPath::InterfaceType::other;
}

}  // namespace

// Messages of other types, or too short to hold an ifinfomsg, are skipped without ending the walk.
std::vector<LinkState> parseLinkDump(std::span<const std::uint8_t> dump) {
    std::vector<LinkState> links;
    forEachNetlinkMessage(dump, [&](const nlmsghdr& header, std::span<const std::uint8_t> payload) {
        if (header.nlmsg_type != RTM_NEWLINK || payload.size() < sizeof(ifinfomsg)) return;
        ifinfomsg info;
        std::memcpy(&info, payload.data(), sizeof info);
        LinkState link;
        link.index = static_cast<std::uint32_t>(info.ifi_index);
        // up needs both IFF_UP and IFF_RUNNING, so an interface that is up without carrier counts
        // as down.
        link.up = (info.ifi_flags & IFF_UP) && (info.ifi_flags & IFF_RUNNING);
        link.loopback = (info.ifi_flags & IFF_LOOPBACK) != 0;
        forEachRouteAttribute(attributesAfter(payload, sizeof(ifinfomsg)), [&](std::uint16_t type, std::span<const std::uint8_t> value) {
            if (type != IFLA_IFNAME) return;
            const auto* text = reinterpret_cast<const char*>(value.data());
            // strnlen bounds the name by the attribute size, so a name without a terminator ends
            // at the attribute's end; "lo" sent as 3 bytes gives "lo".
            link.name.assign(text, strnlen(text, value.size()));
        });
        // Classified after the attribute walk because it needs the name; a link without
        // IFLA_IFNAME keeps an empty name.
        link.type = classify(link.name, info.ifi_type, link.loopback);
        links.push_back(std::move(link));
    });
    return links;
}

// Duplicates are dropped keeping first-seen order: indexes 7, 1 (IPv6, skipped) and 7 again give
// {7}.
std::vector<std::uint32_t> parseIPv4AddressDump(std::span<const std::uint8_t> dump) {
    std::vector<std::uint32_t> indexes;
    forEachNetlinkMessage(dump, [&](const nlmsghdr& header, std::span<const std::uint8_t> payload) {
        if (header.nlmsg_type != RTM_NEWADDR || payload.size() < sizeof(ifaddrmsg)) return;
        ifaddrmsg address;
        std::memcpy(&address, payload.data(), sizeof address);
        if (address.ifa_family != AF_INET) return;
        if (std::find(indexes.begin(), indexes.end(), address.ifa_index) == indexes.end()) indexes.push_back(address.ifa_index);
    });
    return indexes;
}

}  // namespace tavo
