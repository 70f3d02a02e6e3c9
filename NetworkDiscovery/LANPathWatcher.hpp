#pragma once

#include "Platform/Netlink/PathMonitor.hpp"
#include "TavoRuntime/AsyncStream.hpp"

#include <memory>

namespace tavo {

// Whether the machine has a local network on which cameras can be reached:
// a satisfied path over a Wi-Fi, wired Ethernet or other interface (cellular
// and loopback alone do not count). Each stream has its own path monitor;
// its first element is the availability at the start, later elements come
// only when it changes. Ending the stream stops the monitor.
struct LANPathWatcher {
    static AsyncStream<bool> availability();
    // Over a given monitor (tests).
    static AsyncStream<bool> availability(std::unique_ptr<PathMonitor> monitor);

    // The availability of one path.
    static bool isLANAvailable(const NetworkPath& path);
};

}  // namespace tavo
