#pragma once

#include "Platform/Netlink/NetworkPath.hpp"

#include <functional>
#include <memory>

namespace tavo {

// Reports the network path once at the start and again whenever it may have
// changed, on a thread of its own. Each report is a whole path; reports that
// change nothing may repeat.
class PathMonitor {
public:
    using Handler = std::function<void(const NetworkPath&)>;
    virtual ~PathMonitor() = default;

    // Starts reporting to `handler`. Called once.
    virtual void start(Handler handler) = 0;
    // Stops reporting; no report is delivered after it returns (unless
    // called from the handler itself). Safe to call more than once.
    virtual void cancel() = 0;
};

// The rtnetlink monitor: link, IPv4 address and IPv4 route events.
std::unique_ptr<PathMonitor> makeNetlinkPathMonitor();

// The current path, read once.
NetworkPath readCurrentNetworkPath();

}  // namespace tavo
