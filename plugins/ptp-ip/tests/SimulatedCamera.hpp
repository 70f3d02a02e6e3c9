#pragma once
// The simulated camera on loopback with a known user and password, run
// through the shared simulator test support.

#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ptpip::plugin::testing {

class SimulatedCamera : public camsim::testing::SimulatorProcess {
public:
    static constexpr const char* kUser = "admin";
    static constexpr const char* kPassword = "camera-password";

    // extraArgs: card and fault options. The state folder (host keys) is made
    // under stateDir, so a second camera on the same folder keeps its key.
    SimulatedCamera(const std::filesystem::path& program, const std::filesystem::path& stateDir,
                    const std::vector<std::string>& extraArgs)
        : SimulatorProcess(program, argumentsFor(stateDir, extraArgs), kPassword) {}

    std::uint16_t sshPort() const { return port("ssh"); }
    std::uint16_t ssdpPort() const { return port("ssdp"); }

private:
    static std::vector<std::string> argumentsFor(const std::filesystem::path& stateDir,
                                                 const std::vector<std::string>& extraArgs) {
        std::vector<std::string> args = {"--state", stateDir.string(), "--address", "127.0.0.1", "--user", kUser};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        return args;
    }
};

} // namespace ptpip::plugin::testing
