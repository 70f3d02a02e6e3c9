/*
 * Declares the camera endpoint as a two-way variant of a network address or a USB serial, along
 * with its JSON coding and hash. The static factories build it, and getIf, caseOf and value read
 * it back.
 */
#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tavo {

// Where a camera is reached: a network host with an optional port (absent
// means the default port of whatever connects), or a USB serial.
class CameraEndpoint {
public:
    struct Network {
        std::string host;
        std::optional<std::uint16_t> port;
        friend bool operator==(const Network& a, const Network& b) { return textEqual(a.host, b.host) && a.port == b.port; }
    };
    struct Usb {
        std::string serial;
        friend bool operator==(const Usb& a, const Usb& b) { return textEqual(a.serial, b.serial); }
    };
    // Listed in the same order as Value's alternatives, because caseOf casts the variant index
    // straight to this enum; reordering either one makes them disagree.
    enum class Case : std::uint8_t { network, usb };
    using Value = std::variant<Network, Usb>;

    // Not explicit, so a bare Network or Usb converts to an endpoint; the factories below rely on
    // that when they return braced structs.
    CameraEndpoint(Network value) : value_(std::move(value)) {}
    CameraEndpoint(Usb value) : value_(std::move(value)) {}

    static CameraEndpoint network(std::string host, std::optional<std::uint16_t> port = std::nullopt) {
        return Network{std::move(host), port};
    }
    static CameraEndpoint usb(std::string serial) { return Usb{std::move(serial)}; }

    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    template <class C>
    const C* getIf() const {
        // Null when the endpoint holds the other alternative.
        return std::get_if<C>(&value_);
    }

    // "host", "host:port" or "usb:serial"; nothing bracketed or escaped.
    std::string description() const;

    // Equal only when both hold the same alternative and that alternative's own operator== agrees.
    friend bool operator==(const CameraEndpoint&, const CameraEndpoint&) = default;

private:
    Value value_;
};

template <>
struct JSONCoding<CameraEndpoint> {
    static constexpr std::string_view typeName = "CameraEndpoint";
    static Json encode(const CameraEndpoint& value, const Encoder& encoder);
    static CameraEndpoint decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraEndpoint> {
    std::size_t operator()(const tavo::CameraEndpoint& value) const noexcept;
};
