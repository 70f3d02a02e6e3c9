#pragma once

#include "TavoRuntime/Date.hpp"

#include <string>

namespace tavo {

// A date as log lines of the import pipeline write it: UTC with the offset,
// to the second, "2024-05-01 14:30:00 +0000".
std::string dateDescription(Date date);

}  // namespace tavo
