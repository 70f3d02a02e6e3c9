#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"

#include <optional>
#include <string>

namespace tavo {

// What this build of the application says about itself: its bundle identifier
// and its information dictionary ("CFBundleShortVersionString",
// "CFBundleVersion", "PictavoDistributionChannel"). Fixed by the build's
// settings; the same for the whole process.
struct MainBundle {
    static std::optional<std::string> bundleIdentifier();
    // A JSON object of the information-dictionary keys.
    static const Json& infoDictionary();
};

}  // namespace tavo
