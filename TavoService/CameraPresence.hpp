#pragma once

#include "TavoCore/CameraEndpoint.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoService/PresenceState.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavo {

// What the presence monitor knows of one camera. The dates are wall-clock
// dates; a default value is what the monitor answers for a camera it never checked.
struct CameraPresence {
    PresenceState state = PresenceState::unknown;
    std::optional<CameraEndpoint> endpoint;  // where the camera was last found
    std::optional<Date> checkedAt;           // when its last check ended
    std::optional<Date> lastSeenAt;          // last found onNetwork or ready
    std::optional<Date> lastReadyAt;         // last found ready
    std::int64_t consecutiveMisses = 0;

    friend bool operator==(const CameraPresence&, const CameraPresence&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraPresence> {
    std::size_t operator()(const tavo::CameraPresence& presence) const noexcept;
};
