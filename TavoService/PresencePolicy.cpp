/*
 * Derives the next check interval from a camera's latest observation and miss count. It decides
 * whether a seen state survives a miss and whether a thorough check is due. It also hashes the
 * policy's fields.
 */
#include "TavoService/PresencePolicy.hpp"

#include "TavoRuntime/Hasher.hpp"

#include <algorithm>
#include <cmath>

namespace tavo {

namespace {

double seconds(Microseconds duration) { return std::chrono::duration<double>(duration).count(); }

// duration_cast from double seconds truncates toward zero, so sub-microsecond fractions are
// dropped.
Microseconds fromSeconds(double value) {
    return std::chrono::duration_cast<Microseconds>(std::chrono::duration<double>(value));
}

}  // namespace

Microseconds PresencePolicy::interval(const PresenceObservation& observation, std::int64_t consecutiveMisses) const {
    switch (observation.caseOf()) {
        case PresenceObservation::Case::ready: return readyInterval;
        case PresenceObservation::Case::onNetwork: return onNetworkInterval;
        case PresenceObservation::Case::notSeen: break;
    }
    // Misses beyond the ones that make a camera absent; never below 0.
    const std::int64_t beyond = std::max<std::int64_t>(consecutiveMisses - missesBeforeAbsent + 1, 1) - 1;
    const double grown = seconds(absentInitialInterval) * std::pow(absentBackoffFactor, static_cast<double>(beyond));
    // With an initial interval of 60 s and a factor of 2, 2 extra misses give 240 s, capped at the
    // maximum. A huge power, even an infinite one, is capped as well.
    return fromSeconds(std::min(seconds(absentMaximumInterval), grown));
}

bool PresencePolicy::keepsState(PresenceState previous, std::int64_t missesInARow) const {
    // Called with the miss count already incremented. With missesBeforeAbsent 3, the 1st and 2nd
    // misses keep a seen state, and the 3rd does not.
    return isSeen(previous) && missesInARow < missesBeforeAbsent;
}

bool PresencePolicy::allowsThoroughCheck(std::int64_t consecutiveMisses,
                                         std::optional<Microseconds> sinceLastThorough) const {
    // Thorough checks are allowed only after thoroughAfterMisses misses. The first one is always
    // allowed; later ones must be at least thoroughMinimumSpacing apart.
    if (consecutiveMisses < thoroughAfterMisses) return false;
    if (!sinceLastThorough) return true;
    return *sinceLastThorough >= thoroughMinimumSpacing;
}

}  // namespace tavo

// Durations are hashed by their tick counts, together with the backoff factor and both miss
// thresholds.
std::size_t std::hash<tavo::PresencePolicy>::operator()(const tavo::PresencePolicy& p) const noexcept {
    return tavo::Hasher()
        .combineAll(p.readyInterval.count(), p.onNetworkInterval.count(), p.absentInitialInterval.count(),
                    p.absentMaximumInterval.count(), p.absentBackoffFactor, p.missesBeforeAbsent,
                    p.thoroughAfterMisses, p.thoroughMinimumSpacing.count())
        .finalize();
}
