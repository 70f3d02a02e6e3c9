#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tavo {

// A registered camera as the presence monitor sees it. `onNetwork` and `ready`
// count as seen; `unknown` and `notSeen` as not seen.
enum class PresenceState : std::uint8_t { unknown, notSeen, onNetwork, ready };

constexpr std::string_view rawValue(PresenceState state) {
    switch (state) {
        case PresenceState::unknown: return "unknown";
        case PresenceState::notSeen: return "notSeen";
        case PresenceState::onNetwork: return "onNetwork";
        case PresenceState::ready: return "ready";
    }
    return {};
}

// Exact comparison: "Ready" is no state.
std::optional<PresenceState> presenceStateFromRawValue(std::string_view text);

constexpr bool isSeen(PresenceState state) { return state == PresenceState::onNetwork || state == PresenceState::ready; }

template <>
struct JSONCoding<PresenceState> {
    static constexpr std::string_view typeName = "PresenceState";
    static Json encode(PresenceState value, const Encoder& encoder);
    static PresenceState decode(const Decoder& decoder);
};

}  // namespace tavo
