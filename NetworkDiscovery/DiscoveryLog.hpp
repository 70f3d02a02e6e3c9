#pragma once

#include "TavoLogging/AppLogger.hpp"

namespace tavo::discovery {

// The loggers of network discovery, one per concern, made on first use and
// kept for the life of the process.
const AppLogger& arpLogger();
const AppLogger& tcpLogger();
const AppLogger& ssdpLogger();
const AppLogger& probeLogger();
const AppLogger& localNetworkLogger();

}  // namespace tavo::discovery
