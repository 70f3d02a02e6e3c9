/*
 * Reads the kernel's IPv4 neighbour table over rtnetlink and copies the resolved entries into
 * caller-supplied PTARPEntry slots. PTReadARPEntries opens the socket, sends the dump request and
 * maps thrown errors to -1 with errno set. parseNeighbourDump does the filtering and copying,
 * taking the interface-name lookup as a parameter so it can run on captured bytes with any namer.
 */
#include "Platform/Netlink/NeighbourTable.hpp"

#include "Platform/Netlink/NetlinkSocket.hpp"

#include <linux/neighbour.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

namespace tavo {

std::string interfaceNameForIndex(std::uint32_t index) {
    char name[IF_NAMESIZE] = {};
    // An unknown or vanished index gives an empty name rather than failing the whole read.
    if (::if_indextoname(index, name) == nullptr) return {};
    return std::string(name);
}

std::int32_t parseNeighbourDump(std::span<const std::uint8_t> dump, PTARPEntry* entries, std::int32_t capacity,
                                const InterfaceNamer& nameForIndex) {
    std::int32_t count = 0;
    forEachNetlinkMessage(dump, [&](const nlmsghdr& header, std::span<const std::uint8_t> payload) {
        if (header.nlmsg_type != RTM_NEWNEIGH || payload.size() < sizeof(ndmsg)) return;
        ndmsg neighbour;
        std::memcpy(&neighbour, payload.data(), sizeof neighbour);
        if (neighbour.ndm_family != AF_INET) return;
        // Entries still being resolved, given up, or not resolved by ARP at all
        // (loopback, multicast) are not neighbours a camera could be.
        if (neighbour.ndm_state & (NUD_INCOMPLETE | NUD_FAILED | NUD_NOARP)) return;
        // A state with no bit set is skipped as well, since it is none of the resolved states.
        if (neighbour.ndm_state == 0) return;

        std::optional<std::span<const std::uint8_t>> destination;
        std::optional<std::span<const std::uint8_t>> hardware;
        forEachRouteAttribute(attributesAfter(payload, sizeof(ndmsg)),
                              [&](std::uint16_t type, std::span<const std::uint8_t> value) {
                                  if (type == NDA_DST) destination = value;
                                  if (type == NDA_LLADDR) hardware = value;
                              });
        // Entries without a four-byte destination and a six-byte hardware address are dropped and
        // not counted.
        if (!destination || destination->size() != 4 || !hardware || hardware->size() != 6) return;

        // Counting goes on past capacity so the caller learns how many slots it needed: capacity 2
        // with 5 matches writes two entries and returns 5. A negative capacity writes none.
        if (count < capacity && entries != nullptr) {
            PTARPEntry& entry = entries[count];
            // Zeroing first clears the reserved bytes and the name; strncpy then copies at most 15
            // characters, so the last name byte stays NUL.
            std::memset(&entry, 0, sizeof entry);
            std::memcpy(entry.mac, hardware->data(), 6);
            // Copied byte for byte, so ipv4 keeps the network byte order of the dump.
            std::memcpy(&entry.ipv4, destination->data(), 4);
            entry.interfaceIndex = static_cast<std::uint32_t>(neighbour.ndm_ifindex);
            const std::string name = nameForIndex ? nameForIndex(entry.interfaceIndex) : std::string();
            std::strncpy(entry.interfaceName, name.c_str(), sizeof entry.interfaceName - 1);
        }
        ++count;
    });
    return count;
}

std::int32_t PTReadARPEntries(PTARPEntry* entries, std::int32_t capacity) {
    try {
        NetlinkSocket socket;
        ndmsg request{};
        request.ndm_family = AF_INET;
        const auto dump = socket.dump(RTM_GETNEIGH, std::span(reinterpret_cast<const std::uint8_t*>(&request), sizeof request));
        return parseNeighbourDump(dump, entries, capacity, interfaceNameForIndex);
    } catch (const std::system_error& error) {
        // The exception's error code becomes errno, matching the header's promise of -1 with errno
        // set.
        errno = error.code().value();
        return -1;
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return -1;
    }
}

}  // namespace tavo
