#pragma once

#include "TavoCore/CameraConfiguration.hpp"
#include "TavoCore/PresenceObservation.hpp"

#include <stop_token>

namespace tavo {

// Tells whether one registered camera is ready, on the network with its
// service off, or not seen. Never fails; may be called from several threads at
// the same time.
class CameraPresenceProbe {
public:
    virtual ~CameraPresenceProbe() = default;

    // `thorough` asks for the probe's thorough check rather than its quick one.
    virtual PresenceObservation observe(const CameraConfiguration& camera, bool thorough, std::stop_token stop) = 0;
};

}  // namespace tavo
