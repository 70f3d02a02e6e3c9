#pragma once

#include <cstdint>

namespace tavo {

// The system events the presence monitor obeys: the computer going to sleep
// and waking, the LAN path going away and coming back, and the user opening
// the tray panel.
enum class PresenceSignal : std::uint8_t { systemWillSleep, systemWoke, networkUnavailable, networkAvailable, userLooking };

}  // namespace tavo
