#pragma once

#include "VuvaCameraRemote/DZSDKLog.hpp"

namespace tavo {

// The process-wide half of the SDK bridge.
class DZSDKLibrary {
public:
    DZSDKLibrary() = delete;

    // Where bridge log lines go; an empty handler drops them.
    static void setLogHandler(DZSDKLogHandler handler);
};

}  // namespace tavo
