#pragma once

#include <filesystem>
#include <string>

namespace tavo {

// The product name the firmware gives the machine.
inline const std::filesystem::path kHardwareModelFile = "/sys/class/dmi/id/product_name";

// The machine's model name as the firmware stores it: the file's bytes without
// the white space around them, not checked for valid UTF-8. Empty when the
// machine has no such entry (no DMI table, a container without /sys) or the
// entry is blank.
std::string readHardwareModel(const std::filesystem::path& modelFile = kHardwareModelFile);

}  // namespace tavo
