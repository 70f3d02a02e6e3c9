#pragma once

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UUID.hpp"

#include <cstdint>
#include <exception>
#include <string>

namespace tavo {

// The refusals of engine operations, each with its user-facing text.
class SyncEngineError : public std::exception {
public:
    // In declaration order.
    enum class Case : std::uint8_t {
        unknownCamera,
        noEndpoint,
        connectionInProgress,
        notConnected,
        disabled,
        setupRequired,
        syncInProgress,
        // The destination settings file could not be read: no destination is
        // in force until the user chooses one again.
        destinationNeedsChoice,
    };

    static SyncEngineError unknownCamera(const UUID& id) { return SyncEngineError(Case::unknownCamera, id, {}); }
    static SyncEngineError noEndpoint(std::string cameraName) { return SyncEngineError(Case::noEndpoint, {}, std::move(cameraName)); }
    static SyncEngineError connectionInProgress(std::string cameraName) {
        return SyncEngineError(Case::connectionInProgress, {}, std::move(cameraName));
    }
    static SyncEngineError notConnected(std::string cameraName) {
        return SyncEngineError(Case::notConnected, {}, std::move(cameraName));
    }
    static SyncEngineError disabled() { return SyncEngineError(Case::disabled, {}, {}); }
    static SyncEngineError setupRequired(std::string cameraName) {
        return SyncEngineError(Case::setupRequired, {}, std::move(cameraName));
    }
    static SyncEngineError syncInProgress(std::string cameraName) {
        return SyncEngineError(Case::syncInProgress, {}, std::move(cameraName));
    }

    // Payload: the damaged file's path (held as the name payload).
    static SyncEngineError destinationNeedsChoice(std::string damagedFile) {
        return SyncEngineError(Case::destinationNeedsChoice, {}, std::move(damagedFile));
    }

    Case caseOf() const { return case_; }
    // The payload of unknownCamera; nil otherwise.
    const UUID& cameraID() const { return cameraID_; }
    // The payload of the cases that name a camera (the file's path for
    // destinationNeedsChoice); empty otherwise.
    const std::string& cameraName() const { return cameraName_; }

    const char* what() const noexcept override { return text_.c_str(); }
    const std::string& errorDescription() const { return text_; }
    std::string_view caseName() const;

    friend bool operator==(const SyncEngineError& a, const SyncEngineError& b) {
        return a.case_ == b.case_ && a.cameraID_ == b.cameraID_ && a.cameraName_ == b.cameraName_;
    }

private:
    SyncEngineError(Case c, UUID id, std::string name);
    Case case_;
    UUID cameraID_;
    std::string cameraName_;
    std::string text_;
};

}  // namespace tavo

template <>
struct std::hash<tavo::SyncEngineError> {
    std::size_t operator()(const tavo::SyncEngineError& e) const noexcept {
        return tavo::Hasher().combineAll(e.caseOf(), e.cameraID(), e.cameraName()).finalize();
    }
};
