#pragma once

#include "TavoRuntime/Date.hpp"

#include <string>

namespace tavo {

// A date as log lines show it: UTC with the offset, to the second,
// "2024-05-01 14:30:00 +0000".
std::string logDateDescription(Date date);

// A date for the user: abbreviated date and standard time in the user's
// locale and the current time zone ("1 May 2024, 16:30:00").
std::string userDateDescription(Date date);

}  // namespace tavo
