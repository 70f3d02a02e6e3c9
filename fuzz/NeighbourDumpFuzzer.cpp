// Any bytes in the place of the kernel's neighbour, route and link dumps.
#include "Platform/Netlink/DefaultGateway.hpp"
#include "Platform/Netlink/NeighbourTable.hpp"
#include "Platform/Netlink/NetworkPath.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Netlink buffers are 4-byte aligned; copy so the fuzzer's offset does not matter.
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::array<tavo::PTARPEntry, 4> entries{};
    const auto namer = [](std::uint32_t) { return std::string("eth0"); };
    (void)tavo::parseNeighbourDump(bytes, entries.data(), static_cast<std::int32_t>(entries.size()), namer);
    (void)tavo::parseNeighbourDump(bytes, nullptr, 0, namer);
    (void)tavo::parseIPv4DefaultGateway(bytes);
    (void)tavo::parseIPv4AddressDump(bytes);
    return 0;
}
