/*
 * Finds cameras by SSDP: one search, then for each distinct responding address a fetch of its UPnP
 * device description. Only devices whose manufacturer contains the maker's name are kept, with the
 * MAC taken from the neighbour table or the USN. Identification runs on a small thread pool that
 * pulls addresses from a shared atomic index. All network access goes through the replaceable
 * Network functions.
 */
#include "VuvaCameraRemote/VuvaSSDPBrowser.hpp"

#include "NetworkDiscovery/SSDPClient.hpp"
#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/UnicodeText.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"

#include <algorithm>
#include <cctype>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

namespace tavo {
namespace {

constexpr const char* kSourceKind = "vuva.camera-remote-sdk";

const AppLogger& browserLog() {
    static const auto* log = new AppLogger(AppLogger::forFile("vuva", "VuvaCameraRemote/VuvaSSDPBrowser"));
    return *log;
}

// A scheme ("http"), "://" and something after it, without white space.
bool looksLikeURL(std::string_view text) {
    const auto colon = text.find("://");
    if (colon == std::string_view::npos || colon == 0 || colon + 3 >= text.size()) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

}  // namespace

VuvaSSDPBrowser::Network VuvaSSDPBrowser::Network::system() {
    Network network;
    network.search = [](const std::string& target, int mx, Seconds timeout) {
        return SSDPClient::search(target, mx, timeout);
    };
    network.fetchDescription = [](const std::string& url, double timeout, const std::string& responder) {
        return UPnPDeviceDescription::fetch(url, timeout, responder);
    };
    network.readNeighbourTable = [] { return ARPTable::current(); };
    network.now = [] { return Clock::system()->now(); };
    return network;
}

VuvaSSDPBrowser::VuvaSSDPBrowser() : VuvaSSDPBrowser(Network::system()) {}

VuvaSSDPBrowser::VuvaSSDPBrowser(Network network) : network_(std::move(network)) {}

std::vector<CameraSighting> VuvaSSDPBrowser::browse(Microseconds timeout, std::stop_token) {
    const auto start = std::chrono::steady_clock::now();
    TAVO_LOG_INFO(browserLog(), "browse(timeout:)",
                  std::string("SSDP browse for ") + searchTarget + " with timeout " + logDescription(timeout));
    std::vector<SSDPResponse> replies;
    try {
        replies = network_.search(searchTarget, mx, std::chrono::duration_cast<Seconds>(timeout));
    } catch (const std::exception& error) {
        TAVO_LOG_ERROR(browserLog(), "browse(timeout:)",
                       "SSDP search failed after " + elapsedSince(start) + ": " + error.what());
        throw;
    }

    // The first reply from an address speaks for it.
    std::vector<const SSDPResponse*> firstReplies;
    // The map serves only as a set of addresses. firstReplies points into replies, which must stay
    // unchanged while those pointers are used.
    std::map<std::string, bool> seen;
    for (const SSDPResponse& reply : replies) {
        if (seen.emplace(reply.address, true).second) firstReplies.push_back(&reply);
    }
    TAVO_LOG_INFO(browserLog(), "browse(timeout:)",
                  "SSDP search answered by " + std::to_string(replies.size()) + " response(s) from " +
                      std::to_string(firstReplies.size()) + " address(es) in " + elapsedSince(start));
    // Past maxIdentifications, the later addresses in reply order are dropped, not merely delayed.
    if (firstReplies.size() > maxIdentifications) {
        TAVO_LOG_WARNING(browserLog(), "browse(timeout:)",
                         "SSDP browse identifies the first " + std::to_string(maxIdentifications) + " of " +
                             std::to_string(firstReplies.size()) + " address(es)");
        firstReplies.resize(maxIdentifications);
    }

    std::vector<CameraSighting> sightings;
    std::mutex sightingsMutex;
    std::atomic<std::size_t> nextIndex{0};
    // No more threads than addresses are started, so an empty search starts none.
    const std::size_t workers = std::min(maxConcurrentIdentifications, firstReplies.size());
    {
        // The pool lives in its own scope and each jthread joins on leaving it. All workers have
        // therefore finished before sightings is read or the referenced locals go away.
        std::vector<std::jthread> pool;
        pool.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w) {
            pool.emplace_back([&] {
                // Each worker claims the next index atomically until the list runs out, so every
                // address is identified by exactly one thread; only the push into sightings needs
                // the mutex.
                for (std::size_t i = nextIndex++; i < firstReplies.size(); i = nextIndex++) {
                    if (auto sighting = identify(*firstReplies[i])) {
                        std::lock_guard lock(sightingsMutex);
                        sightings.push_back(std::move(*sighting));
                    }
                }
            });
        }
    }
    TAVO_LOG_INFO(browserLog(), "browse(timeout:)",
                  "SSDP browse finished in " + elapsedSince(start) + ": " + std::to_string(sightings.size()) +
                      " Vuva camera(s)");
    // Workers finish in any order, so the sightings are sorted by endpoint description to give a
    // stable result.
    std::sort(sightings.begin(), sightings.end(), [](const CameraSighting& a, const CameraSighting& b) {
        return a.endpoint.description() < b.endpoint.description();
    });
    return sightings;
}

std::optional<CameraSighting> VuvaSSDPBrowser::identify(const SSDPResponse& reply) const {
    const std::string& address = reply.address;
    const auto location = reply.location();
    if (!location || !looksLikeURL(*location)) {
        TAVO_LOG_WARNING(browserLog(), "identify(_:)",
                         address + " answered SSDP without a usable LOCATION (" + location.value_or("none") + ")");
        return std::nullopt;
    }
    const auto description = network_.fetchDescription(*location, descriptionTimeout, address);
    if (!description) {
        TAVO_LOG_WARNING(browserLog(), "identify(_:)",
                         address + ": device description at " + *location + " could not be fetched or parsed");
        return std::nullopt;
    }
    // The manufacturer check is a case-insensitive substring match; a description without a
    // manufacturer is dropped.
    if (!description->manufacturer || lowercased(*description->manufacturer).find("vuva") == std::string::npos) {
        TAVO_LOG_DEBUG(browserLog(), "identify(_:)",
                       address + " is not a Vuva device (manufacturer " + description->manufacturer.value_or("unknown") +
                           ")");
        return std::nullopt;
    }
    // The friendly name is preferred over the model name; a description with neither is dropped.
    const auto name = description->friendlyName ? description->friendlyName : description->modelName;
    if (!name) {
        TAVO_LOG_WARNING(browserLog(), "identify(_:)", address + ": Vuva device description names no model");
        return std::nullopt;
    }

    std::optional<MACAddress> mac;
    std::string source;
    try {
        // The neighbour table is tried first, taking its first MAC for the address. If it gives
        // none or cannot be read, the MAC parsed from the USN is used.
        const auto macs = network_.readNeighbourTable().macAddresses(address);
        if (!macs.empty()) {
            mac = macs.front();
            source = "the neighbour table";
        }
    } catch (const std::exception&) {
        // An unreadable table is not an error: the USN is next.
    }
    if (!mac) {
        mac = reply.macFromUSN();
        source = "the USN";
    }
    if (!mac) {
        TAVO_LOG_WARNING(browserLog(), "identify(_:)",
                         address + " (" + *name + "): no MAC in the neighbour table or the USN; cannot identify it");
        return std::nullopt;
    }
    TAVO_LOG_INFO(browserLog(), "identify(_:)",
                  address + " is " + *name + ", MAC " + mac->description() + " from " + source);
    // The identity carries the model code wherever the description gives one
    // we connect to, as the SDK's scan does: both browsers then name the same
    // camera alike, and a camera taken from the scan connects.
    const bool knownCode = description->modelName && VuvaCameraRemoteProvider::supportsModel(*description->modelName);
    // When the model name is missing or unsupported, the model is the name chosen above, which may
    // be the friendly name.
    const std::string& model = knownCode ? *description->modelName : *name;
    // The sighting time comes from network_.now, so it follows the supplied clock.
    return CameraSighting{CameraIdentity{"Vuva", model, HardwareIdentifier::macAddress(*mac)},
                          CameraEndpoint::network(address), CameraSourceKind{kSourceKind}, network_.now(), "ssdp"};
}

}  // namespace tavo
