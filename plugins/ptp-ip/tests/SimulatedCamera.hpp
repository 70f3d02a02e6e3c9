#pragma once
// Runs the simulated camera as a child process on loopback and reads its
// "READY ..." line for the ports and the host-key fingerprint.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ptpip::plugin::testing {

class SimulatedCamera {
public:
    static constexpr const char* kUser = "admin";
    static constexpr const char* kPassword = "camera-password";

    // extraArgs: card and fault options. The state folder (host keys) is made
    // under stateDir, so a second camera on the same folder keeps its key.
    SimulatedCamera(const std::filesystem::path& program, const std::filesystem::path& stateDir,
                    std::vector<std::string> extraArgs);
    ~SimulatedCamera();
    SimulatedCamera(const SimulatedCamera&) = delete;
    SimulatedCamera& operator=(const SimulatedCamera&) = delete;

    bool ready() const { return ready_; }
    std::uint16_t sshPort() const { return sshPort_; }
    std::uint16_t ssdpPort() const { return ssdpPort_; }
    const std::string& fingerprint() const { return fingerprint_; }
    const std::string& readyLine() const { return readyLine_; }
    // Ends the process at once, as a camera that loses power.
    void kill();

private:
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    bool ready_ = false;
    std::uint16_t sshPort_ = 0;
    std::uint16_t ssdpPort_ = 0;
    std::string fingerprint_;
    std::string readyLine_;
};

} // namespace ptpip::plugin::testing
