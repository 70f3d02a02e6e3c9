#pragma once
// The simulator built with these tests, run through the shared test support.

#include "tools/camera-sim/testing/SimulatorProcess.hpp"

namespace camsim::testing {

inline std::filesystem::path simulatorPath() { return VUVA_CAMERA_SIM_PATH; }

class SimProcess : public SimulatorProcess {
public:
    SimProcess(const std::vector<std::string>& args, const std::string& password)
        : SimulatorProcess(simulatorPath(), args, password) {}
};

} // namespace camsim::testing
