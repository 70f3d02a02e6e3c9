#pragma once

#include "TavoCore/PresenceObservation.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoService/PresenceState.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavo {

// The presence schedule: how soon a camera is checked again after what its
// last check found, how long a seen camera survives misses, and when a check
// may be a thorough one.
struct PresencePolicy {
    Microseconds readyInterval = std::chrono::seconds(15);
    Microseconds onNetworkInterval = std::chrono::seconds(20);
    Microseconds absentInitialInterval = std::chrono::seconds(30);
    Microseconds absentMaximumInterval = std::chrono::seconds(300);
    double absentBackoffFactor = 2.0;
    std::int64_t missesBeforeAbsent = 2;
    std::int64_t thoroughAfterMisses = 3;
    Microseconds thoroughMinimumSpacing = std::chrono::seconds(300);

    // The wait from a check that found `observation` to the next one. Only the
    // case of the observation counts; a camera not seen backs off
    // geometrically once its misses exceed `missesBeforeAbsent`, up to the maximum.
    Microseconds interval(const PresenceObservation& observation, std::int64_t consecutiveMisses) const;

    // Whether a camera that was in `previous` keeps that state after
    // `missesInARow` misses (the latest one counted): only a seen camera does,
    // and only below `missesBeforeAbsent`.
    bool keepsState(PresenceState previous, std::int64_t missesInARow) const;

    // Whether the next check may be thorough: after enough misses, and never
    // sooner than the spacing after the last thorough one.
    bool allowsThoroughCheck(std::int64_t consecutiveMisses, std::optional<Microseconds> sinceLastThorough) const;

    friend bool operator==(const PresencePolicy&, const PresencePolicy&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::PresencePolicy> {
    std::size_t operator()(const tavo::PresencePolicy& policy) const noexcept;
};
