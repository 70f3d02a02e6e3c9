#pragma once
// Test helper: runs vuva-camera-sim, waits for its READY line and reads the
// ports and fingerprint from it; SIGTERM (then SIGKILL) when destroyed.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace camsim::testing {

class SimProcess {
public:
    SimProcess(const std::vector<std::string>& args, const std::string& password);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ready() const { return ready_; }
    std::uint16_t port(const std::string& service) const;
    std::string fingerprint() const;
    const std::string& readyLine() const { return readyLine_; }
    // Ends the process with SIGTERM and answers its exit status.
    int terminate();

private:
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    bool ready_ = false;
    std::string readyLine_;
    std::map<std::string, std::string> fields_;
};

std::filesystem::path simulatorPath();
std::filesystem::path freshDir(const std::string& name);

} // namespace camsim::testing
