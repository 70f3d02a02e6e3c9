/*
 * Decides whether a network path offers a LAN, and turns a path monitor's callbacks into a stream
 * of availability changes. availability(monitor) shares one State between callbacks. Each callback
 * records its path's result under the lock and yields only when that result differs from the
 * previous one. Ending the stream runs the termination handler, which cancels the monitor.
 */
#include "NetworkDiscovery/LANPathWatcher.hpp"

#include "NetworkDiscovery/DiscoveryLog.hpp"

#include <fmt/format.h>

#include <mutex>
#include <optional>

namespace tavo {

// The order of the type list does not change the result. It is true when the path is satisfied and
// any interface is Wi-Fi, wired or other; an empty interface list gives false.
bool LANPathWatcher::isLANAvailable(const NetworkPath& path) {
    if (path.status != NetworkPath::Status::satisfied) return false;
    for (const auto type : {NetworkPath::InterfaceType::wifi, NetworkPath::InterfaceType::wiredEthernet,
                            NetworkPath::InterfaceType::other}) {
        for (const auto& interface : path.interfaces) {
            if (interface.type == type) return true;
        }
    }
    return false;
}

AsyncStream<bool> LANPathWatcher::availability() { return availability(makeNetlinkPathMonitor()); }

AsyncStream<bool> LANPathWatcher::availability(std::unique_ptr<PathMonitor> monitor) {
    const auto& logger = discovery::localNetworkLogger();
    auto made = AsyncStream<bool>::makeStream();
    AsyncStream<bool> stream = std::move(made.first);
    const AsyncStream<bool>::Continuation continuation = made.second;
    TAVO_LOG_INFO(logger, "availability()", "Watching the network path for LAN availability");

    // last starts empty, so the comparison at the first path never matches and the initial
    // availability is always yielded.
    struct State {
        std::mutex lock;
        std::optional<bool> last;
    };
    auto state = std::make_shared<State>();
    // Shared so the termination handler can hold the monitor and cancel it after this function has
    // returned.
    std::shared_ptr<PathMonitor> shared(std::move(monitor));

    continuation.onTermination([shared](StreamTermination) {
        TAVO_LOG_INFO(discovery::localNetworkLogger(), "availability()", "Stopped watching the network path");
        shared->cancel();
    });
    shared->start([state, continuation](const NetworkPath& path) {
        const auto& logger = discovery::localNetworkLogger();
        const bool available = isLANAvailable(path);
        std::optional<bool> previous;
        {
            // Reading and replacing last under one lock lets each callback compare against the
            // value the callback before it stored.
            std::lock_guard lock(state->lock);
            previous = state->last;
            state->last = available;
        }
        if (previous == available) {
            TAVO_LOG_DEBUG(logger, "availability()",
                           fmt::format("Network path changed but LAN availability did not: status {}", statusName(path.status)));
            return;
        }
        std::string interfaces;
        for (const auto& interface : path.interfaces) {
            interfaces += (interfaces.empty() ? "" : ", ") +
                          fmt::format("{} ({})", interface.name, interfaceTypeName(interface.type));
        }
        TAVO_LOG_INFO(logger, "availability()",
                      fmt::format("LAN path {}: status {}, interfaces {}", available ? "available" : "unavailable",
                                  statusName(path.status), interfaces.empty() ? "none" : interfaces));
        continuation.yield(available);
    });
    return stream;
}

}  // namespace tavo
