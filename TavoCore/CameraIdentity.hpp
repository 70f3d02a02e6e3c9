#pragma once

#include "TavoCore/HardwareIdentifier.hpp"

#include "TavoRuntime/JSONCodingFwd.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <string>

namespace tavo {

// Which camera: its maker, model code and hardware identifier.
struct CameraIdentity {
    std::string vendor;
    std::string model;
    HardwareIdentifier hardwareID;

    // The camera key: vendor + "|" + model + "|" + the hardware identifier's
    // text, nothing escaped. It keys ledger rows, scan states and runs, so
    // its form must never change.
    std::string ledgerKey() const { return vendor + "|" + model + "|" + hardwareID.description(); }

    friend bool operator==(const CameraIdentity& a, const CameraIdentity& b) {
        return textEqual(a.vendor, b.vendor) && textEqual(a.model, b.model) && a.hardwareID == b.hardwareID;
    }
};

template <>
struct JSONCoding<CameraIdentity> {
    static constexpr std::string_view typeName = "CameraIdentity";
    static Json encode(const CameraIdentity& value, const Encoder& encoder);
    static CameraIdentity decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraIdentity> {
    std::size_t operator()(const tavo::CameraIdentity& value) const noexcept;
};
