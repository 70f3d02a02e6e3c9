/*
 * Finds the IPv4 default gateway by asking the kernel for a route dump over rtnetlink and choosing
 * among the returned route messages. readIPv4DefaultGateway only sends the request and turns a
 * thrown system_error into nullopt; parseIPv4DefaultGateway does all the selecting, so it can be
 * run on captured bytes.
 */
#include "Platform/Netlink/DefaultGateway.hpp"

#include "Platform/Netlink/NetlinkSocket.hpp"

#include <arpa/inet.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>

#include <cstring>
#include <limits>
#include <system_error>

namespace tavo {

std::optional<std::string> parseIPv4DefaultGateway(std::span<const std::uint8_t> dump) {
    std::optional<std::string> best;
    std::uint32_t bestMetric = std::numeric_limits<std::uint32_t>::max();
    forEachNetlinkMessage(dump, [&](const nlmsghdr& header, std::span<const std::uint8_t> payload) {
        // Messages of other types, and payloads too short for an rtmsg header, are skipped rather
        // than read past their end.
        if (header.nlmsg_type != RTM_NEWROUTE || payload.size() < sizeof(rtmsg)) return;
        rtmsg route;
        std::memcpy(&route, payload.data(), sizeof route);
        if (route.rtm_family != AF_INET || route.rtm_dst_len != 0 || route.rtm_type != RTN_UNICAST) return;
        // rtm_table holds only eight bits; an RTA_TABLE attribute, when present, gives the full
        // table number and overrides it.
        std::uint32_t table = route.rtm_table;
        // A route without RTA_PRIORITY counts as metric 0, the best possible.
        std::uint32_t metric = 0;
        std::optional<in_addr> gateway;
        forEachRouteAttribute(attributesAfter(payload, sizeof(rtmsg)), [&](std::uint16_t type, std::span<const std::uint8_t> value) {
            if (type == RTA_TABLE && value.size() == 4) std::memcpy(&table, value.data(), 4);
            if (type == RTA_PRIORITY && value.size() == 4) std::memcpy(&metric, value.data(), 4);
            if (type == RTA_GATEWAY && value.size() == 4) {
                in_addr address;
                std::memcpy(&address, value.data(), 4);
                gateway = address;
            }
        });
        if (table != RT_TABLE_MAIN || !gateway) return;
        // Ties keep the earlier route. Example: gateways with metrics 600, 100, 100 in that order
        // leave the first 100 as best; the starting maximum metric matters only once best is set.
        if (best && metric >= bestMetric) return;
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &*gateway, text, sizeof text) == nullptr) return;
        best = text;
        bestMetric = metric;
    });
    return best;
}

std::optional<std::string> readIPv4DefaultGateway() {
    try {
        NetlinkSocket socket;
        rtmsg request{};
        request.rtm_family = AF_INET;
        const auto dump = socket.dump(RTM_GETROUTE, std::span(reinterpret_cast<const std::uint8_t*>(&request), sizeof request));
        return parseIPv4DefaultGateway(dump);
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

}  // namespace tavo
