/*
 * Declares the stored record of one registered camera, with its JSON coding hooks and a std::hash
 * specialisation defined in the matching source file. Equality compares the display name with
 * textEqual and every other member with its own operator==.
 */
#pragma once

#include "TavoCore/CameraCredentials.hpp"
#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraIdentity.hpp"
#include "TavoCore/CameraSourceKind.hpp"

#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UUID.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace tavo {

// One registered camera as the rest of the system sees it. Its id is the
// camera's identifier everywhere and never changes.
struct CameraConfiguration {
    UUID id;
    std::string displayName;
    CameraSourceKind sourceKind;
    CameraIdentity identity;
    // Absent until an endpoint is known; coded as an optional field, so no key is written when
    // absent.
    std::optional<CameraEndpoint> lastKnownEndpoint;
    CameraCredentials credentials;

    friend bool operator==(const CameraConfiguration& a, const CameraConfiguration& b) {
        return a.id == b.id && textEqual(a.displayName, b.displayName) && a.sourceKind == b.sourceKind &&
               a.identity == b.identity && a.lastKnownEndpoint == b.lastKnownEndpoint && a.credentials == b.credentials;
    }
};

template <>
struct JSONCoding<CameraConfiguration> {
    // The name passed to decoder.record when a configuration is read.
    static constexpr std::string_view typeName = "CameraConfiguration";
    static Json encode(const CameraConfiguration& value, const Encoder& encoder);
    static CameraConfiguration decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraConfiguration> {
    std::size_t operator()(const tavo::CameraConfiguration& value) const noexcept;
};
