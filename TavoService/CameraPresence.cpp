/*
 * Hashes a `CameraPresence` over all six fields its defaulted equality compares, so equal values
 * hash alike.
 */
#include "TavoService/CameraPresence.hpp"

#include "TavoRuntime/Hasher.hpp"

std::size_t std::hash<tavo::CameraPresence>::operator()(const tavo::CameraPresence& p) const noexcept {
    return tavo::Hasher()
        .combineAll(p.state, p.endpoint, p.checkedAt, p.lastSeenAt, p.lastReadyAt, p.consecutiveMisses)
        .finalize();
}
