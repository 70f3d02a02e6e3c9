#pragma once
// Who the simulated camera says it is.

#include <string>

namespace camsim {

struct CameraProfile {
    std::string manufacturer = "Vuva";
    std::string model = "VCE-7M4";
    std::string friendlyName = "VCE-7M4";
    std::string serialNumber = "00000000000000000000000012345678"; // 32 characters
    std::string softwareVersion = "1.00";
    std::string mac = "02:00:5E:10:00:01"; // locally administered
};

} // namespace camsim
