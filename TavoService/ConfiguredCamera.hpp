#pragma once

#include "TavoCore/CameraConfiguration.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoService/SyncSettings.hpp"

#include <cstddef>

namespace tavo {

// A registered camera as the camera store keeps it.
struct ConfiguredCamera {
    CameraConfiguration configuration;
    SyncSettings sync;
    Date addedAt;

    const UUID& id() const { return configuration.id; }

    friend bool operator==(const ConfiguredCamera&, const ConfiguredCamera&) = default;
};

// "addedAt", "configuration" and "sync" are all required; the date follows
// the coder's date option.
template <>
struct JSONCoding<ConfiguredCamera> {
    static constexpr std::string_view typeName = "ConfiguredCamera";
    static Json encode(const ConfiguredCamera& value, const Encoder& encoder);
    static ConfiguredCamera decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::ConfiguredCamera> {
    std::size_t operator()(const tavo::ConfiguredCamera& value) const noexcept;
};
