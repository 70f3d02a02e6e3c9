#pragma once

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace tavo {

// What a camera source reports when asked for the camera's status.
struct CameraStatus {
    // A battery reading; no field depends on another.
    struct Battery {
        std::optional<std::int64_t> percent;
        std::optional<std::int64_t> bars;
        std::optional<std::int64_t> barsTotal;
        bool externalPower = false;
        bool notInstalled = false;

        // "no battery", "80%", "2 of 4 bars", "on external power", joined by
        // ", ", or "unknown".
        std::string description() const;

        friend bool operator==(const Battery&, const Battery&) = default;
    };

    std::optional<Battery> battery;
    Date readAt;

    // "battery " + the battery text, or "battery not reported". The read time
    // is not part of it.
    std::string description() const;

    friend bool operator==(const CameraStatus&, const CameraStatus&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraStatus::Battery> {
    std::size_t operator()(const tavo::CameraStatus::Battery& b) const noexcept {
        return tavo::Hasher().combineAll(b.percent, b.bars, b.barsTotal, b.externalPower, b.notInstalled).finalize();
    }
};

template <>
struct std::hash<tavo::CameraStatus> {
    std::size_t operator()(const tavo::CameraStatus& s) const noexcept {
        return tavo::Hasher().combineAll(s.battery, s.readAt).finalize();
    }
};
