#pragma once

#include "VuvaCameraRemote/DZSDKCameraDescription.hpp"
#include "VuvaCameraRemote/DZSDKError.hpp"
#include "VuvaCameraRemote/DZSDKFunctions.hpp"
#include "VuvaCameraRemote/DZSDKLog.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// The process-wide half of the SDK bridge: log handler, start and shutdown,
// version, the SDK's network scan and the model check. Operations never
// throw: failures come back as false or none plus an error in `error`.
class DZSDKLibrary {
public:
    DZSDKLibrary() = delete;

    // The SDK functions the bridge calls; set once at start-up, before any call.
    static void setFunctions(const DZSDKFunctions& functions);
    static const DZSDKFunctions& functions();

    // Where bridge log lines go; an empty handler drops them.
    static void setLogHandler(DZSDKLogHandler handler);

    static bool startReturningError(std::optional<DZSDKError>* error);
    static void shutdown();
    // "major.minor.patch".
    static std::string versionString();
    // Blocks for the whole scan.
    static std::optional<std::vector<DZSDKCameraDescription>> enumerateCamerasReturningError(
        std::optional<DZSDKError>* error);
    static bool isModelSupported(std::string_view modelCode);
};

}  // namespace tavo
