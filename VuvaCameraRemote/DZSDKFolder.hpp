#pragma once

#include <cstdint>
#include <string>

namespace tavo {

// One day folder of the card ("YYYY-MM-DD").
struct DZSDKFolder {
    std::uint32_t handle = 0;
    std::string name;

    friend bool operator==(const DZSDKFolder&, const DZSDKFolder&) = default;
};

}  // namespace tavo
