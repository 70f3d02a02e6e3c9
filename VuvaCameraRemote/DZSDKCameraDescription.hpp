#pragma once

#include <string>

namespace tavo {

// One camera found by the SDK's network scan. Holds copies only; nothing
// refers to SDK memory.
struct DZSDKCameraDescription {
    std::string model;
    std::string name;
    std::string connectionType;
    std::string ipAddress;
    std::string macAddress;
    std::string pairingNecessity;
    bool sshRequired = false;

    friend bool operator==(const DZSDKCameraDescription&, const DZSDKCameraDescription&) = default;
};

// A NUL-terminated SDK string as text; null or invalid UTF-8 gives the empty text.
std::string DZSDKStringFromUTF8(const char* text);

}  // namespace tavo
