#pragma once

#include "VuvaCameraRemote/DZSDKFunctions.hpp"

namespace tavo {

// The table of the SDK core library the program is linked with.
DZSDKFunctions DZSDKLinkedFunctions();

}  // namespace tavo
