#pragma once

#include "NetworkDiscovery/DiscoveryTime.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tavo {

// The outcome of one TCP probe.
enum class TCPProbeResult : std::uint8_t {
    open,         // the connection was established
    refused,      // the host answered with a refusal or reset, so it is up
    unreachable,  // anything else, the deadline included
};

// "open", "refused", "unreachable".
std::string_view caseName(TCPProbeResult result);

// One-shot TCP reachability: connect, wait for the first decisive answer or
// the deadline, close at once. No byte is sent. No state between calls; any
// number may run at once. A call blocks its thread for at most about the
// time-out (plus a name resolution, for a host name) and is not shortened by
// anything else.
struct TCPReachability {
    // The probe with its debug summary line. Never throws.
    static TCPProbeResult check(const std::string& host, std::uint16_t port, Seconds timeout);
    static bool isOpen(const std::string& host, std::uint16_t port, Seconds timeout);
    // The probe itself, without the summary line.
    static TCPProbeResult attempt(const std::string& host, std::uint16_t port, Seconds timeout);
};

}  // namespace tavo
