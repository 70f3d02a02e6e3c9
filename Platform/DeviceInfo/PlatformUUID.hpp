#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tavo {

// The machine's own identifier, written once at installation and kept for the
// life of the system.
inline const std::filesystem::path kMachineIDFile = "/etc/machine-id";

// The platform UUID: the machine ID (32 hexadecimal digits) in the 36-character
// UUID form, upper case. None when the file is missing, empty, still
// "uninitialized", or holds anything but one 128-bit identifier.
std::optional<std::string> readPlatformUUID(const std::filesystem::path& machineIDFile = kMachineIDFile);

}  // namespace tavo
