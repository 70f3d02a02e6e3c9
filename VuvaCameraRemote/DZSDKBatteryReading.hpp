#pragma once

#include <cstdint>

namespace tavo {

// The camera's battery as the bridge read it.
struct DZSDKBatteryReading {
    std::int64_t percent = -1;     // 0 to 100, or -1 when the camera gave no usable value
    std::uint32_t levelCode = 0;   // the camera's battery-level code, 0 when absent

    friend bool operator==(const DZSDKBatteryReading&, const DZSDKBatteryReading&) = default;
};

}  // namespace tavo
