#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <string>

namespace tavo {

// The kind of camera-source provider that serves a camera ("vuva.camera-remote-sdk").
// Any text makes a kind; compared exactly, letter case included.
struct CameraSourceKind {
    std::string rawValue;

    const std::string& description() const { return rawValue; }

    friend bool operator==(const CameraSourceKind& a, const CameraSourceKind& b) { return textEqual(a.rawValue, b.rawValue); }
};

template <>
struct JSONCoding<CameraSourceKind> {
    static constexpr std::string_view typeName = "CameraSourceKind";
    static Json encode(const CameraSourceKind& value, const Encoder& encoder);
    static CameraSourceKind decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraSourceKind> {
    std::size_t operator()(const tavo::CameraSourceKind& kind) const noexcept { return tavo::textHash(kind.rawValue); }
};
