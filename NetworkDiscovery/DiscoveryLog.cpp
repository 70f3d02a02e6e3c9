#include "NetworkDiscovery/DiscoveryLog.hpp"

namespace tavo::discovery {

// Never destroyed, so threads that still log during exit find their logger.
const AppLogger& arpLogger() {
    static const auto* logger = new AppLogger("arp");
    return *logger;
}
const AppLogger& tcpLogger() {
    static const auto* logger = new AppLogger("tcp");
    return *logger;
}
const AppLogger& ssdpLogger() {
    static const auto* logger = new AppLogger("ssdp");
    return *logger;
}
const AppLogger& probeLogger() {
    static const auto* logger = new AppLogger("probe");
    return *logger;
}
const AppLogger& localNetworkLogger() {
    static const auto* logger = new AppLogger("local-network");
    return *logger;
}

}  // namespace tavo::discovery
