#pragma once

#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/MACAddress.hpp"

#include <optional>
#include <stop_token>

namespace tavo {

// Finds the current network endpoint of one registered camera from its MAC
// address. Implementations must be safe to call from any thread.
class CameraLocator {
public:
    virtual ~CameraLocator() = default;

    // The endpoint at which the camera can be reached now, or nullopt when
    // this locator did not find it. A failure is the locator's own exception.
    virtual std::optional<CameraEndpoint> locate(const MACAddress& address, const std::optional<CameraEndpoint>& lastKnown,
                                                 std::stop_token stop) = 0;
};

}  // namespace tavo
