/*
 * Two CameraLocator strategies for finding a camera by its MAC. MACAddressLocator reads the
 * neighbour table. If the MAC is missing and the last known endpoint is a network one, it sends
 * one TCP probe to that host so the kernel resolves it, then reads the table a second time.
 * LastKnownEndpointLocator returns the given endpoint as it stands.
 */
#include "NetworkDiscovery/MACAddressLocator.hpp"

#include "NetworkDiscovery/DiscoveryLog.hpp"

#include <fmt/format.h>

namespace tavo {

namespace {
constexpr const char* kLocate = "locate(_:lastKnown:)";
}

// Uses the live neighbour table and TCPReachability::check.
MACAddressLocator::MACAddressLocator(Seconds probeTimeout, std::uint16_t probePort)
    : MACAddressLocator(probeTimeout, probePort, [] { return ARPTable::current(); }, TCPReachability::check) {}

MACAddressLocator::MACAddressLocator(Seconds probeTimeout, std::uint16_t probePort, TableReader readTable, TCPCheck tcpCheck)
    : probeTimeout(probeTimeout), probePort(probePort), readTable_(std::move(readTable)), tcpCheck_(std::move(tcpCheck)) {}

std::optional<CameraEndpoint> MACAddressLocator::locate(const MACAddress& address,
                                                        const std::optional<CameraEndpoint>& lastKnown, std::stop_token) {
    const auto& logger = discovery::arpLogger();
    const std::string mac = address.description();
    // A table read error is not caught here and propagates to the caller, on either read.
    if (auto found = readTable_().ipv4Address(address)) {
        TAVO_LOG_INFO(logger, kLocate, fmt::format("{} is at {} in the neighbour table", mac, *found));
        return CameraEndpoint::network(*found);
    }
    // Only a network endpoint gives a host to probe; no endpoint, or any other kind, ends the
    // search without a probe.
    const auto* network = lastKnown ? lastKnown->getIf<CameraEndpoint::Network>() : nullptr;
    if (!network) {
        TAVO_LOG_DEBUG(logger, kLocate,
                       fmt::format("{} not in the neighbour table and there is no last known address to poke", mac));
        TAVO_LOG_INFO(logger, kLocate, fmt::format("{} is not in the neighbour table", mac));
        return std::nullopt;
    }
    TAVO_LOG_DEBUG(logger, kLocate,
                   fmt::format("{} not in the neighbour table; poking the last known address {}:{} so the kernel "
                               "resolves it",
                               mac, network->host, probePort));
    // The probe result only goes into the log; the table is read again whether or not the host
    // answered.
    const TCPProbeResult poke = tcpCheck_(network->host, probePort, probeTimeout);
    TAVO_LOG_DEBUG(logger, kLocate,
                   fmt::format("{}:{} {}; reading the neighbour table again", network->host, probePort,
                               poke == TCPProbeResult::open ? "answered" : "did not answer"));
    // A second miss ends with none; no further probe is made.
    if (auto found = readTable_().ipv4Address(address)) {
        TAVO_LOG_INFO(logger, kLocate, fmt::format("{} is at {} in the neighbour table after the poke", mac, *found));
        return CameraEndpoint::network(*found);
    }
    TAVO_LOG_INFO(logger, kLocate, fmt::format("{} is not in the neighbour table", mac));
    return std::nullopt;
}

std::optional<CameraEndpoint> LastKnownEndpointLocator::locate(const MACAddress& address,
                                                               const std::optional<CameraEndpoint>& lastKnown,
                                                               std::stop_token) {
    const auto& logger = discovery::arpLogger();
    if (!lastKnown) {
        TAVO_LOG_DEBUG(logger, kLocate, fmt::format("{}: no last known endpoint to fall back on", address.description()));
        return std::nullopt;
    }
    TAVO_LOG_INFO(logger, kLocate,
                  fmt::format("{}: returning the last known endpoint {} unverified", address.description(),
                              lastKnown->description()));
    // Any kind of endpoint is returned, not only network ones.
    return lastKnown;
}

}  // namespace tavo
