#pragma once

#include "TavoCore/TextEquality.hpp"

#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace tavo {

// What a connection needs besides the address. The password is written by
// the coding whenever present: writers that must not store it clear it first.
struct CameraCredentials {
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::optional<std::string> trustedHostFingerprint;

    // All three absent.
    static const CameraCredentials empty;

    friend bool operator==(const CameraCredentials& a, const CameraCredentials& b) {
        return optionalTextEqual(a.username, b.username) && optionalTextEqual(a.password, b.password) &&
               optionalTextEqual(a.trustedHostFingerprint, b.trustedHostFingerprint);
    }
};

inline const CameraCredentials CameraCredentials::empty{};

template <>
struct JSONCoding<CameraCredentials> {
    static constexpr std::string_view typeName = "CameraCredentials";
    static Json encode(const CameraCredentials& value, const Encoder& encoder);
    static CameraCredentials decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraCredentials> {
    std::size_t operator()(const tavo::CameraCredentials& value) const noexcept;
};
