/*
 * Maps each EngineEvent::Case to the spelling of its enumerator, for use in tests and diagnostics.
 */
#include "TavoService/EngineEvent.hpp"

namespace tavo {

std::string_view caseName(EngineEvent::Case c) {
    using C = EngineEvent::Case;
    switch (c) {
        case C::session: return "session";
        case C::jobQueued: return "jobQueued";
        case C::jobStarted: return "jobStarted";
        case C::jobProgress: return "jobProgress";
        case C::jobFinished: return "jobFinished";
        case C::presence: return "presence";
        case C::enabledChanged: return "enabledChanged";
        case C::syncStarted: return "syncStarted";
        case C::syncFinished: return "syncFinished";
        case C::runRecorded: return "runRecorded";
        case C::cameraStatus: return "cameraStatus";
        case C::camerasChanged: return "camerasChanged";
        case C::destinationChanged: return "destinationChanged";
    }
    // Reached only for a value outside the enumeration, which yields an empty view.
    return {};
}

}  // namespace tavo
