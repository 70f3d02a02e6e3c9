#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tavo {

// The IPv4 default gateway of the main routing table, as dotted text, or
// nullopt when there is no IPv4 default route through a gateway (or the
// table cannot be read).
std::optional<std::string> readIPv4DefaultGateway();

// The choice above over the bytes of a route dump: among unicast IPv4
// routes of the main table with a zero-length destination and a gateway, the
// one with the lowest metric (the first of equals).
std::optional<std::string> parseIPv4DefaultGateway(std::span<const std::uint8_t> dump);

}  // namespace tavo
