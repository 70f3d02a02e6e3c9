#pragma once

#include "Platform/Netlink/NeighbourTable.hpp"
#include "TavoCore/MACAddress.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavo {

// One IPv4 neighbour entry.
struct ARPEntry {
    MACAddress mac;
    std::string ipv4Address;    // dotted decimal, no leading zeros
    std::string interfaceName;  // may be empty

    friend bool operator==(const ARPEntry&, const ARPEntry&) = default;
};

// One snapshot of the kernel's IPv4 neighbour table, in kernel order. Every
// read is fresh; nothing is cached between reads.
struct ARPTable {
    std::vector<ARPEntry> entries;

    // The reader that fills records (PTReadARPEntries in the application).
    using Reader = std::function<std::int32_t(PTARPEntry* entries, std::int32_t capacity)>;

    // Reads the table. Throws std::system_error (generic category, EIO when
    // errno names nothing) when the kernel's table cannot be read.
    static ARPTable current();
    static ARPTable current(const Reader& reader);

    // The MACs of every entry for exactly this host text, in table order, repeats kept.
    std::vector<MACAddress> macAddresses(const std::string& forHost) const;
    // The address of the first entry with this MAC.
    std::optional<std::string> ipv4Address(const MACAddress& forMAC) const;

    friend bool operator==(const ARPTable&, const ARPTable&) = default;
};

// "192.168.1.20" from the four bytes in memory order.
std::string dottedIPv4(std::uint32_t networkOrderAddress);

}  // namespace tavo

template <>
struct std::hash<tavo::ARPEntry> {
    std::size_t operator()(const tavo::ARPEntry& entry) const noexcept;
};
