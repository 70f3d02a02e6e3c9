#pragma once

#include "VuvaCameraRemote/DZSDKFunctions.hpp"

namespace tavo {

// The table of the SDK core library the program is linked with.
DZSDKFunctions DZSDKLinkedFunctions();

// Points the bridge at the linked SDK core. The bridge's table starts empty,
// so every process that talks to real cameras calls this once before its
// first SDK call: the composition root does, and so does every test or
// benchmark that runs the real core.
void useLinkedSDK();

}  // namespace tavo
