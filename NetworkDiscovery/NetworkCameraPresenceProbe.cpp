/*
 * Decides whether a camera is on the LAN by pairing a TCP probe of its service port with proof
 * that the address belongs to the camera's MAC. observe() builds up to two candidate hosts and
 * checks them in order: the last known network host, then the neighbour table's address for the
 * MAC. A thorough run may then ask the recovery locator for one more host. check() accepts a
 * reachable host only when the neighbour table, a recent remembered proof or an SSDP announcement
 * ties it to the MAC, and it records each accepted pairing in the VerifiedAddressMemory.
 */
#include "NetworkDiscovery/NetworkCameraPresenceProbe.hpp"

#include "NetworkDiscovery/ARPTable.hpp"
#include "NetworkDiscovery/DiscoveryLog.hpp"
#include "NetworkDiscovery/SSDPClient.hpp"
#include "TavoLogging/Duration.hpp"

#include <fmt/format.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

namespace tavo {

namespace {

constexpr const char* kObserve = "observe(_:thorough:)";
constexpr const char* kProbeCheck = "check(host:mac:name:)";
constexpr const char* kInit = "init(servicePort:probeTimeout:recovery:identitySearchTarget:)";

// Comma-separated MAC descriptions; empty input gives an empty string.
std::string joined(const std::vector<MACAddress>& macs) {
    std::string text;
    for (const auto& mac : macs) text += (text.empty() ? "" : ", ") + mac.description();
    return text;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string text;
    for (const auto& t : texts) text += (text.empty() ? "" : ", ") + t;
    return text;
}

// Log text for an observation; any case other than Ready or OnNetwork reads as not seen.
std::string observationText(const PresenceObservation& observation) {
    if (const auto* ready = observation.getIf<PresenceObservation::Ready>()) return "ready at " + ready->endpoint.description();
    if (const auto* on = observation.getIf<PresenceObservation::OnNetwork>()) {
        return "on the network at " + on->endpoint.description() + ", service off";
    }
    return "not seen";
}

// The unqualified name of the locator's dynamic type ("SSDPLocator").
std::string typeName(const CameraLocator& locator) {
    const char* mangled = typeid(locator).name();
    int status = 0;
    // On failure status is non-zero and the mangled name is used; free on a null result does
    // nothing. Example: tavo::SSDPLocator becomes SSDPLocator after the last ::.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    std::free(demangled);
    const auto colon = name.rfind("::");
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace

NetworkCameraPresenceProbe::Dependencies NetworkCameraPresenceProbe::systemDependencies(const std::string& identitySearchTarget) {
    Dependencies deps;
    deps.tcpCheck = TCPReachability::check;
    // Table read errors are logged and turned into an empty list, which check() treats as having
    // no neighbour entry.
    deps.neighbourMACs = [](const std::string& host) -> std::vector<MACAddress> {
        try {
            return ARPTable::current().macAddresses(host);
        } catch (const std::system_error& error) {
            TAVO_LOG_WARNING(discovery::probeLogger(), kInit,
                             fmt::format("Neighbour table unreadable while verifying {}: {}", host, error.code().message()));
            return {};
        }
    };
    // Likewise, an unreadable table gives no hint rather than an exception.
    deps.addressHint = [](const MACAddress& mac) -> std::optional<std::string> {
        try {
            return ARPTable::current().ipv4Address(mac);
        } catch (const std::system_error& error) {
            TAVO_LOG_WARNING(discovery::probeLogger(), kInit,
                             fmt::format("Neighbour table unreadable while looking up {}: {}", mac.description(),
                                         error.code().message()));
            return std::nullopt;
        }
    };
    deps.announcedMACs = [identitySearchTarget](const std::string& host) {
        // Each SSDP identity query waits 3 seconds.
        return SSDPClient::announcedMACs(host, identitySearchTarget, std::chrono::seconds(3));
    };
    deps.memory = &VerifiedAddressMemory::shared();
    deps.now = continuousNow;
    return deps;
}

NetworkCameraPresenceProbe::NetworkCameraPresenceProbe(std::uint16_t servicePort, Seconds probeTimeout,
                                                       std::shared_ptr<CameraLocator> recovery,
                                                       const std::string& identitySearchTarget)
    : NetworkCameraPresenceProbe(servicePort, probeTimeout, std::move(recovery), systemDependencies(identitySearchTarget)) {}

NetworkCameraPresenceProbe::NetworkCameraPresenceProbe(std::uint16_t servicePort, Seconds probeTimeout,
                                                       std::shared_ptr<CameraLocator> recovery, Dependencies dependencies)
    : servicePort(servicePort), probeTimeout(probeTimeout), recovery(std::move(recovery)), deps_(std::move(dependencies)) {
    // Only memory and now get defaults; tcpCheck, neighbourMACs, addressHint and announcedMACs
    // must be set by the caller, since calling an empty std::function throws.
    if (!deps_.memory) deps_.memory = &VerifiedAddressMemory::shared();
    if (!deps_.now) deps_.now = continuousNow;
}

PresenceObservation NetworkCameraPresenceProbe::observe(const CameraConfiguration& camera, bool thorough, std::stop_token stop) {
    const auto& logger = discovery::probeLogger();
    const std::string& name = camera.displayName;
    const auto macValue = camera.identity.hardwareID.macAddressValue();
    // Without a MAC nothing can prove identity, so the camera is reported not seen before any
    // probe.
    if (!macValue) {
        TAVO_LOG_WARNING(logger, kObserve,
                         fmt::format("{}: identity has no MAC address, so it cannot be watched over the LAN", name));
        return PresenceObservation::notSeen();
    }
    const MACAddress mac = *macValue;
    const ContinuousInstant start = deps_.now();
    auto elapsed = [&] { return logDescription(deps_.now() - start); };

    std::vector<std::string> candidates;
    // The last known host goes first; a non-network endpoint adds nothing.
    if (camera.lastKnownEndpoint) {
        if (const auto* network = camera.lastKnownEndpoint->getIf<CameraEndpoint::Network>()) candidates.push_back(network->host);
    }
    // The table's address is added only when it differs from the last known host, so there are at
    // most two candidates and no host is probed twice.
    if (auto hint = deps_.addressHint(mac); hint && std::find(candidates.begin(), candidates.end(), *hint) == candidates.end()) {
        candidates.push_back(*hint);
        TAVO_LOG_DEBUG(logger, kObserve,
                       fmt::format("{}: the neighbour table maps {} to {}, a second candidate", name, mac.description(), *hint));
    }
    TAVO_LOG_DEBUG(logger, kObserve,
                   fmt::format("{}: {} check of {} on port {}", name, thorough ? "thorough" : "quick",
                               candidates.empty() ? std::string("no candidates") : joined(candidates), servicePort));

    // The first candidate that check() verifies wins; later ones are not probed.
    for (const auto& host : candidates) {
        if (auto observation = check(host, mac, name)) {
            TAVO_LOG_INFO(logger, kObserve, fmt::format("{}: {} after {}", name, observationText(*observation), elapsed()));
            return *observation;
        }
    }

    // A quick run, or one with no recovery locator, stops after the candidates.
    if (!thorough || !recovery) {
        TAVO_LOG_INFO(logger, kObserve,
                      fmt::format("{}: not seen at {} candidate(s) after {}{}", name, candidates.size(), elapsed(),
                                  thorough ? ", no recovery locator" : ""));
        return PresenceObservation::notSeen();
    }

    TAVO_LOG_INFO(logger, kObserve,
                  fmt::format("{}: nothing verified at the candidates; asking {} for a new address", name, typeName(*recovery)));
    std::optional<CameraEndpoint> suggested;
    // Any std::exception from the locator, such as the table's std::system_error, ends the run as
    // not seen.
    try {
        suggested = recovery->locate(mac, camera.lastKnownEndpoint, stop);
    } catch (const std::exception& error) {
        TAVO_LOG_WARNING(logger, kObserve, fmt::format("{}: recovery failed: {}", name, error.what()));
        return PresenceObservation::notSeen();
    }
    const auto* network = suggested ? suggested->getIf<CameraEndpoint::Network>() : nullptr;
    // A suggestion already among the candidates is not probed again, and a non-network suggestion
    // is never probed; both end as not seen.
    if (network && std::find(candidates.begin(), candidates.end(), network->host) == candidates.end()) {
        TAVO_LOG_INFO(logger, kObserve, fmt::format("{}: recovery suggests {}; checking it", name, network->host));
        // A suggestion that fails verification reads as not seen.
        const PresenceObservation observation = check(network->host, mac, name).value_or(PresenceObservation::notSeen());
        TAVO_LOG_INFO(logger, kObserve, fmt::format("{}: {} after {}", name, observationText(observation), elapsed()));
        return observation;
    }
    TAVO_LOG_INFO(logger, kObserve,
                  fmt::format("{}: recovery found {}; not seen after {}", name,
                              suggested ? suggested->description() + ", already tried" : std::string("nothing"), elapsed()));
    return PresenceObservation::notSeen();
}

std::optional<PresenceObservation> NetworkCameraPresenceProbe::check(const std::string& host, const MACAddress& mac,
                                                                     const std::string& name) const {
    const auto& logger = discovery::probeLogger();
    const std::string macText = mac.description();
    const ContinuousInstant tcpStart = deps_.now();
    const TCPProbeResult tcp = deps_.tcpCheck(host, servicePort, probeTimeout);
    const std::string e = logDescription(deps_.now() - tcpStart);
    // Only an unreachable result rejects the host outright; every other result goes on to identity
    // proof.
    if (tcp == TCPProbeResult::unreachable) {
        TAVO_LOG_DEBUG(logger, kProbeCheck, fmt::format("{}: {}:{} unreachable after {}", name, host, servicePort, e));
        return std::nullopt;
    }
    const auto result = caseName(tcp);

    std::string proof;
    // Proof is tried in this order: a neighbour entry with this MAC, then a remembered proof no
    // older than identityHold, then an SSDP announcement.
    const auto macs = deps_.neighbourMACs(host);
    if (std::find(macs.begin(), macs.end(), mac) != macs.end()) {
        proof = fmt::format("MAC {} verified by its neighbour entry", macText);
    } else if (!macs.empty()) {
        deps_.memory->forget(mac);
        TAVO_LOG_WARNING(logger, kProbeCheck,
                         fmt::format("{}: {}:{} {} in {}, but the neighbour table says {} is {}, not {}; the address "
                                     "belongs to another device",
                                     name, host, servicePort, result, e, host, joined(macs), macText));
        return std::nullopt;
    } else if (const auto age = deps_.memory->proofAge(mac, host); age && *age <= identityHold) {
        proof = fmt::format("no neighbour entry, known to be {} as of {} ago", macText, logDescription(*age));
    } else {
        TAVO_LOG_INFO(logger, kProbeCheck,
                      fmt::format("{}: {}:{} {} in {} and the neighbour table has no entry for {}; asking the device "
                                  "itself by SSDP",
                                  name, host, servicePort, result, e, host));
        const ContinuousInstant ssdpStart = deps_.now();
        // An empty list, from silence or from replies without a MAC, rejects the host without
        // forgetting the stored proof.
        const auto announced = deps_.announcedMACs(host);
        const std::string s = logDescription(deps_.now() - ssdpStart);
        if (std::find(announced.begin(), announced.end(), mac) != announced.end()) {
            TAVO_LOG_INFO(logger, kProbeCheck, fmt::format("{}: {} announces itself as {} by SSDP, answered in {}", name, host, macText, s));
            proof = fmt::format("MAC {} verified by its SSDP announcement", macText);
        } else if (!announced.empty()) {
            // Another MAC in the announcement drops the stored proof, as with the neighbour table.
            deps_.memory->forget(mac);
            TAVO_LOG_WARNING(logger, kProbeCheck,
                             fmt::format("{}: {}:{} {}, but by SSDP {} announces itself as {}, not {}; the address "
                                         "belongs to another device",
                                         name, host, servicePort, result, host, joined(announced), macText));
            return std::nullopt;
        } else {
            TAVO_LOG_INFO(logger, kProbeCheck,
                          fmt::format("{}: {}:{} {}, but nothing says whose address that is: no neighbour entry, and "
                                      "no SSDP reply from {} carrying a MAC after {}; not counted",
                                      name, host, servicePort, result, host, s));
            return std::nullopt;
        }
    }

    // An acceptance based on a remembered proof also refreshes that proof, resetting its age.
    deps_.memory->remember(mac, host);
    TAVO_LOG_DEBUG(logger, kProbeCheck, fmt::format("{}: {}:{} {} in {}, {}", name, host, servicePort, result, e, proof));
    const CameraEndpoint endpoint = CameraEndpoint::network(host);
    // open means the service answered and gives ready; any other reachable result gives onNetwork.
    return tcp == TCPProbeResult::open ? PresenceObservation::ready(endpoint) : PresenceObservation::onNetwork(endpoint);
}

}  // namespace tavo
