#pragma once

#include "ImportPipeline/ImportSelection.hpp"

#include <string>

namespace tavo {

// The one-line text of a day choice in the sync flow's log lines:
// "everything", "captures from 2024-05-01 00:00:00 +0000", "3 chosen day(s)".
std::string describeSelection(const ImportSelection& selection);

}  // namespace tavo
