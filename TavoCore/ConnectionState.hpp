#pragma once

#include <cstdint>
#include <string_view>

namespace tavo {

// Where a camera source's connection stands.
enum class ConnectionState : std::uint8_t { disconnected, connecting, connected, reconnecting, disconnecting };

// The case name, as log lines write it.
constexpr std::string_view caseName(ConnectionState state) {
    switch (state) {
        case ConnectionState::disconnected: return "disconnected";
        case ConnectionState::connecting: return "connecting";
        case ConnectionState::connected: return "connected";
        case ConnectionState::reconnecting: return "reconnecting";
        case ConnectionState::disconnecting: return "disconnecting";
    }
    return {};
}

}  // namespace tavo
