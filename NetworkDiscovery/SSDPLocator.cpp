/*
 * Finds a camera's address by MAC through SSDP. locate() runs one "ssdp:all" search. It verifies
 * the responders whose USN names the MAC one at a time, then the other distinct responder
 * addresses in parallel through firstVerified(). verify() pokes a responder over TCP and then
 * reads the neighbour table. It accepts a listed MAC, or, when there is no entry, the MAC in the
 * USN. A hit is remembered in deps_.memory and returned as a network endpoint. All network access
 * goes through Dependencies.
 */
#include "NetworkDiscovery/SSDPLocator.hpp"

#include "NetworkDiscovery/DiscoveryLog.hpp"
#include "TavoLogging/Duration.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace tavo {

namespace {

constexpr const char* kSSDPLocate = "locate(_:lastKnown:)";
constexpr const char* kVerify = "verify(_:mac:timeout:)";

std::string joinedMACs(const std::vector<MACAddress>& macs) {
    std::string text;
    for (const auto& mac : macs) text += (text.empty() ? "" : ", ") + mac.description();
    return text;
}

}  // namespace

// The default wiring uses the real SSDP client, TCP check, ARP table and the shared
// VerifiedAddressMemory.
SSDPLocator::SSDPLocator(Seconds searchTimeout, Seconds verifyTimeout)
    : SSDPLocator(searchTimeout, verifyTimeout,
                  Dependencies{[](const std::string& target, int mx, Seconds timeout, const SSDPClient::Predicate& until) {
                                   return SSDPClient::search(target, mx, timeout, until);
                               },
                               TCPReachability::check, [] { return ARPTable::current(); },
                               &VerifiedAddressMemory::shared()}) {}

SSDPLocator::SSDPLocator(Seconds searchTimeout, Seconds verifyTimeout, Dependencies dependencies)
    : searchTimeout(searchTimeout), verifyTimeout(verifyTimeout), deps_(std::move(dependencies)) {
    // A null memory falls back to the shared one, so found() can always dereference it.
    if (!deps_.memory) deps_.memory = &VerifiedAddressMemory::shared();
}

std::optional<CameraEndpoint> SSDPLocator::locate(const MACAddress& address, const std::optional<CameraEndpoint>&,
                                                  std::stop_token) {
    const auto& logger = discovery::ssdpLogger();
    const std::string mac = address.description();
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&] { return logDescription(std::chrono::steady_clock::now() - start); };
    TAVO_LOG_INFO(logger, kSSDPLocate, fmt::format("Looking for {} by SSDP", mac));

    // MX 2. The search stops early at the first reply whose USN carries this MAC.
    const auto responses = deps_.search("ssdp:all", 2, searchTimeout,
                                        [&address](const SSDPResponse& reply) { return reply.macFromUSN() == address; });
    if (responses.empty()) {
        TAVO_LOG_INFO(logger, kSSDPLocate, fmt::format("{}: no SSDP responders on the LAN", mac));
        return std::nullopt;
    }

    // Records the proof in deps_.memory before returning the endpoint.
    auto found = [&](const std::string& host) {
        TAVO_LOG_INFO(logger, kSSDPLocate, fmt::format("{} verified at {} after {}", mac, host, elapsed()));
        deps_.memory->remember(address, host);
        return CameraEndpoint::network(host);
    };

    std::vector<const SSDPResponse*> named;
    std::set<std::string> namedAddresses;
    for (const auto& response : responses) {
        if (response.macFromUSN() == address) {
            named.push_back(&response);
            namedAddresses.insert(response.address);
        }
    }
    if (!named.empty()) {
        std::string addresses;
        for (const auto* response : named) addresses += (addresses.empty() ? "" : ", ") + response->address;
        TAVO_LOG_INFO(logger, kSSDPLocate,
                      fmt::format("{}: {} responder(s) embed it in their USN: {}; verifying those first", mac,
                                  named.size(), addresses));
        // Few, and normally the camera itself: tried one after another.
        for (const auto* response : named) {
            // Each failed verification here costs up to verifyTimeout before the next one starts.
            if (verify(*response, address, verifyTimeout)) return found(response->address);
        }
    }

    std::vector<const SSDPResponse*> others;
    std::set<std::string> seen;
    for (const auto& response : responses) {
        if (namedAddresses.count(response.address) || !seen.insert(response.address).second) continue;
        others.push_back(&response);
    }
    if (!others.empty()) {
        bool empty = false;
        try {
            // Only a readable and empty table ends the search here; a read error leaves empty
            // false and verification goes on.
            empty = deps_.readTable().entries.empty();
        } catch (const std::system_error&) {
            // Unreadable: go on as if it had entries.
        }
        if (empty) {
            TAVO_LOG_INFO(logger, kSSDPLocate,
                          fmt::format("{}: {} other responder(s) do not name it and the neighbour table is empty, so "
                                      "none can be verified; not found after {}",
                                      mac, others.size(), elapsed()));
            return std::nullopt;
        }
    }

    // With no other responders, firstVerified starts no threads and returns nullopt.
    TAVO_LOG_DEBUG(logger, kSSDPLocate, fmt::format("{}: verifying {} other responder(s) in parallel", mac, others.size()));
    const auto winner = firstVerified(others, address);
    if (winner) return found(*winner);

    TAVO_LOG_INFO(logger, kSSDPLocate,
                  fmt::format("{}: none of the {} responder(s) carried its MAC; not found after {}", mac,
                              responses.size(), elapsed()));
    return std::nullopt;
}

std::optional<std::string> SSDPLocator::firstVerified(const std::vector<const SSDPResponse*>& responders,
                                                      const MACAddress& mac) const {
    // One verification per responder, all at once: silent responders then
    // cost one time-out together, not one each. The search's reply cap
    // bounds how many there can be.
    std::vector<char> verified(responders.size(), 0);
    {
        // Each jthread joins when this vector goes out of scope, so verified and the captured
        // references stay valid until the end of the block.
        std::vector<std::jthread> verifications;
        verifications.reserve(responders.size());
        for (std::size_t i = 0; i < responders.size(); ++i) {
            const auto verifyOne = [this, &verified, &responders, &mac, i] {
                verified[i] = verify(*responders[i], mac, verifyTimeout);
            };
            try {
                verifications.emplace_back(verifyOne);
            } catch (const std::system_error&) {
                verifyOne();  // no thread to be had: this one waits its turn
            }
        }
    }  // every verification has ended here
    // The first verified responder in reply order wins, not the first to finish, so the result
    // does not depend on timing.
    for (std::size_t i = 0; i < responders.size(); ++i) {
        if (verified[i]) return responders[i]->address;
    }
    return std::nullopt;
}

bool SSDPLocator::verify(const SSDPResponse& response, const MACAddress& mac, Seconds timeout) const {
    // The port comes from the LOCATION URL; without one, 80 is used.
    const std::uint16_t port = response.locationPort().value_or(80);
    // The result of this check is only logged. After it, the host has been contacted when the
    // neighbour table is read.
    const TCPProbeResult poke = deps_.tcpCheck(response.address, port, timeout);
    std::vector<MACAddress> listed;
    try {
        listed = deps_.readTable().macAddresses(response.address);
    } catch (const std::system_error& error) {
        TAVO_LOG_WARNING(discovery::ssdpLogger(), kVerify,
                         fmt::format("{}: neighbour table unreadable after the poke: {}", response.address,
                                     error.code().message()));
    }
    bool verified = false;
    std::string evidence;
    // A neighbour entry outranks the USN: if the table lists only other MACs, the USN cannot
    // verify the responder.
    if (!listed.empty()) {
        verified = std::find(listed.begin(), listed.end(), mac) != listed.end();
        evidence = "neighbour table says " + joinedMACs(listed);
    } else {
        const auto announced = response.macFromUSN();
        verified = announced == mac;
        evidence = "no neighbour entry; its USN says " + (announced ? announced->description() : std::string("nothing"));
    }
    TAVO_LOG_DEBUG(discovery::ssdpLogger(), kVerify,
                   fmt::format("{}:{} {}; {}; {}{}", response.address, port, caseName(poke), evidence,
                               verified ? "it is " : "not ", mac.description()));
    return verified;
}

}  // namespace tavo
