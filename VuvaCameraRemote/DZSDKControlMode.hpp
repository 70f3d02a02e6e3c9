#pragma once

#include <cstdint>

namespace tavo {

// The SDK control mode a connection opens in. Other values open remote control.
enum DZSDKControlMode : std::int64_t {
    DZSDKControlModeRemoteControl = 0,
    DZSDKControlModeContentsTransfer = 1,
    DZSDKControlModeRemoteTransfer = 2,
};

// The kind of a thumbnail: the SDK's file type 1 is JPEG, 5 another format.
enum DZSDKImageFormat : std::int64_t {
    DZSDKImageFormatUnknown = 0,
    DZSDKImageFormatJPEG = 1,
    DZSDKImageFormatOther = 2,
};

}  // namespace tavo
