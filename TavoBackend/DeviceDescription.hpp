#pragma once

#include <cstddef>
#include <string>

namespace tavo {

// This computer as the web service sees it.
struct DeviceDescription {
    std::string id;         // 43 characters of the URL-safe base64 alphabet
    std::string model;      // the machine's model name
    std::string osVersion;  // "major.minor[.patch]", the patch left out when it is 0
    std::string locale;     // the user's current locale identifier

    friend bool operator==(const DeviceDescription&, const DeviceDescription&) = default;

    // The first 8 characters of `id` (all of it when shorter), for log lines
    // and the settings.
    std::string shortID() const { return id.substr(0, 8); }
};

}  // namespace tavo

template <>
struct std::hash<tavo::DeviceDescription> {
    std::size_t operator()(const tavo::DeviceDescription& description) const noexcept;
};
