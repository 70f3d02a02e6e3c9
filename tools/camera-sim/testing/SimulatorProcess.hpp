#pragma once
// Test support: runs vuva-camera-sim as a child process, waits for its
// "READY ..." line and reads the ports and the host-key fingerprint from it.
// The process ends with SIGTERM (then SIGKILL) when the object goes.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace camsim::testing {

class SimulatorProcess {
public:
    // args follow the program name; the SSH password goes in through the
    // environment, never the command line.
    SimulatorProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::string& password);
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    bool ready() const { return ready_; }
    // The port a service listens on as the READY line names it ("ssh",
    // "ssdp", "ptpip", "http", ...); 0 when it names none.
    std::uint16_t port(const std::string& service) const;
    std::string fingerprint() const;
    const std::string& readyLine() const { return readyLine_; }
    // Ends the process at once, as a camera that loses power.
    void kill();
    // Ends the process with SIGTERM and answers its exit status (-1 when it
    // was not running).
    int terminate();

private:
    pid_t pid_ = -1;
    int stdoutFd_ = -1;
    bool ready_ = false;
    std::string readyLine_;
    std::map<std::string, std::string> fields_;
};

// A new empty folder under the temporary folder, unique to this process and
// removed when the process ends normally.
std::filesystem::path freshDir(const std::string& name);

// A loopback address of its own (127.x.y.z, drawn at random) where `port` can
// be bound now: a simulated camera listens on a real camera's fixed port, and
// test runs side by side on one machine must not meet there. Empty when none
// was found, with the reason in `why`.
std::string freeLoopbackAddress(std::uint16_t port, std::string& why);

} // namespace camsim::testing
