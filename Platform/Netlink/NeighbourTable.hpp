#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace tavo {

// One IPv4 neighbour entry in the fixed layout the reader fills.
struct PTARPEntry {
    std::uint8_t mac[6];
    std::uint8_t _reserved[2];
    std::uint32_t ipv4;            // network byte order: first byte in memory is the first dotted number
    std::uint32_t interfaceIndex;
    char interfaceName[16];        // NUL-terminated; empty when the index has no name
};
static_assert(sizeof(PTARPEntry) == 32, "PTARPEntry has no gaps");

// Reads the kernel's IPv4 neighbour table (rtnetlink RTM_GETNEIGH) into
// `entries`. Returns the number of resolved entries with a six-byte hardware
// address (which may exceed `capacity`; only the first `capacity` are
// written, in kernel order), 0 when there are none, -1 on failure with errno
// set. Writes nothing when `capacity` is 0 or negative. Any thread.
std::int32_t PTReadARPEntries(PTARPEntry* entries, std::int32_t capacity);

// The names of interfaces by index; an empty text when the index has none.
using InterfaceNamer = std::function<std::string(std::uint32_t index)>;

// The system's index-to-name lookup.
std::string interfaceNameForIndex(std::uint32_t index);

// The walk of PTReadARPEntries over the bytes of a neighbour dump: counts the
// RTM_NEWNEIGH messages of family AF_INET that carry a four-byte destination
// and a six-byte hardware address and are resolved (not incomplete, failed or
// without ARP), writing the first `capacity` of them.
std::int32_t parseNeighbourDump(std::span<const std::uint8_t> dump, PTARPEntry* entries, std::int32_t capacity,
                                const InterfaceNamer& nameForIndex);

}  // namespace tavo
