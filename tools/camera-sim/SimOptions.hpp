#pragma once
// The command line of vuva-camera-sim.

#include "tools/camera-sim/CameraProfile.hpp"
#include "tools/camera-sim/Card.hpp"
#include "tools/camera-sim/Faults.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace camsim {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SimOptions {
    std::filesystem::path stateDir;
    std::optional<std::filesystem::path> cardDir;
    std::optional<std::filesystem::path> manifest;
    std::optional<GenerateOptions> generate;
    std::optional<std::filesystem::path> exportCard;

    std::string address = "127.0.0.1";
    std::optional<std::uint16_t> sshPort = 0;    // none: no SSH service
    std::optional<std::uint16_t> plainPtpIpPort; // none: no plain PTP/IP service
    std::optional<std::uint16_t> rawStreamPort;  // none: no raw byte stream channel
    std::uint16_t ssdpPort = 0;
    bool ssdpMulticast = false;
    std::uint16_t httpPort = 0;

    std::string user = "admin";
    std::optional<std::filesystem::path> passwordFile;

    CameraProfile profile;
    int batteryPercent = 80;
    Faults faults;
    bool help = false;
};

// Throws UsageError with a message that names the bad argument.
SimOptions parseOptions(const std::vector<std::string>& args);
std::string usageText();

} // namespace camsim
