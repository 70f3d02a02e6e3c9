#pragma once
// What every listener of the simulated camera shares.

#include "tools/camera-sim/CameraProfile.hpp"
#include "tools/camera-sim/CameraState.hpp"
#include "tools/camera-sim/Card.hpp"
#include "tools/camera-sim/Faults.hpp"
#include "tools/camera-sim/PtpResponder.hpp"

#include <memory>
#include <optional>
#include <string>

namespace camsim {

struct ServerContext {
    const Card& card;
    const CameraProfile& profile;
    CameraState& state;
    const Faults& faults;
    std::string address; // the one address every listener binds
    std::optional<std::uint16_t> rawStreamPort; // SSH destination that streams raw bytes

    std::unique_ptr<PtpResponder> makeResponder() const {
        return std::make_unique<PtpResponder>(card, profile, state, faults);
    }
};

} // namespace camsim
