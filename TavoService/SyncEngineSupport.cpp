/*
 * Gives the engine's source files one shared logger, monotonic-clock readings turned into
 * elapsed-time log text, and two classifiers that rethrow a stored exception to test its type.
 */
#include "TavoService/SyncEngineSupport.hpp"

#include "ImportPipeline/CancellationError.hpp"
#include "TavoCore/CameraSourceError.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoService/ContinuousClock.hpp"

namespace tavo::engine {

const AppLogger& logger() {
    // Allocated once and never deleted, so the logger stays usable even while statics are being
    // destroyed.
    static const auto* instance = new AppLogger("engine");
    return *instance;
}

Date monotonicNow() { return ContinuousClock::shared()->now(); }

std::string elapsedSince(Date monotonicStart) { return logDescription(monotonicNow() - monotonicStart); }

std::string elapsedText(Date from, Date to) { return logDescription(to - from); }

bool isCancellation(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool isSessionError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CameraSourceError& e) {
        using C = CameraSourceError::Case;
        // Only these three cases count; any other camera source error gives false.
        return e.caseOf() == C::unreachable || e.caseOf() == C::sessionFailed || e.caseOf() == C::notConnected;
    } catch (...) {
        return false;
    }
}

}  // namespace tavo::engine
