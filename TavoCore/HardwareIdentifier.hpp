#pragma once

#include "TavoCore/MACAddress.hpp"

#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

namespace tavo {

// The hardware part of a camera's identity. For network cameras it is the MAC
// address, so a camera stays the same camera under a new IP address.
class HardwareIdentifier {
public:
    struct MacAddress {
        MACAddress address;
        friend bool operator==(const MacAddress&, const MacAddress&) = default;
    };
    struct SerialNumber {
        std::string serial;
        friend bool operator==(const SerialNumber& a, const SerialNumber& b) { return textEqual(a.serial, b.serial); }
    };
    struct UsbSerial {
        std::string serial;
        friend bool operator==(const UsbSerial& a, const UsbSerial& b) { return textEqual(a.serial, b.serial); }
    };
    struct Other {
        std::string scheme;
        std::string value;
        friend bool operator==(const Other& a, const Other& b) {
            return textEqual(a.scheme, b.scheme) && textEqual(a.value, b.value);
        }
    };
    enum class Case : std::uint8_t { macAddress, serialNumber, usbSerial, other };
    using Value = std::variant<MacAddress, SerialNumber, UsbSerial, Other>;

    HardwareIdentifier(MacAddress value) : value_(std::move(value)) {}
    HardwareIdentifier(SerialNumber value) : value_(std::move(value)) {}
    HardwareIdentifier(UsbSerial value) : value_(std::move(value)) {}
    HardwareIdentifier(Other value) : value_(std::move(value)) {}

    static HardwareIdentifier macAddress(MACAddress address) { return MacAddress{address}; }
    static HardwareIdentifier serialNumber(std::string serial) { return SerialNumber{std::move(serial)}; }
    static HardwareIdentifier usbSerial(std::string serial) { return UsbSerial{std::move(serial)}; }
    static HardwareIdentifier other(std::string scheme, std::string value) { return Other{std::move(scheme), std::move(value)}; }

    Case caseOf() const { return static_cast<Case>(value_.index()); }
    const Value& value() const { return value_; }
    template <class C>
    const C* getIf() const {
        return std::get_if<C>(&value_);
    }
    // The MAC address of the `macAddress` case, else nullopt.
    std::optional<MACAddress> macAddressValue() const;

    // The MAC text, "S/N " + serial, "USB " + serial, or scheme + ":" + value.
    // Part of every stored camera key: never change it.
    std::string description() const;

    friend bool operator==(const HardwareIdentifier&, const HardwareIdentifier&) = default;

private:
    Value value_;
};

template <>
struct JSONCoding<HardwareIdentifier> {
    static constexpr std::string_view typeName = "HardwareIdentifier";
    static Json encode(const HardwareIdentifier& value, const Encoder& encoder);
    static HardwareIdentifier decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::HardwareIdentifier> {
    std::size_t operator()(const tavo::HardwareIdentifier& value) const noexcept;
};
