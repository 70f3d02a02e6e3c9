/*
 * Builds the user-facing message and the fixed identifier for each SyncEngineError case. The
 * constructor composes the message once from the case and its payload and keeps it, so what() and
 * errorDescription() return that stored text without rebuilding it. caseName maps each case to a
 * constant string.
 */
#include "TavoService/SyncEngineError.hpp"

namespace tavo {

namespace {

// Each case reads only the payload it needs: unknownCamera uses the UUID, disabled uses neither,
// and the rest splice the name string into the sentence, which for destinationNeedsChoice is a
// file path.
std::string describe(SyncEngineError::Case c, const UUID& id, const std::string& name) {
    using C = SyncEngineError::Case;
    switch (c) {
        case C::unknownCamera: return "No camera with id " + id.uuidString();
        case C::noEndpoint: return name + " has no known address; enter one or use Locate";
        case C::connectionInProgress: return name + " is already connecting";
        case C::notConnected: return "Connect to " + name + " before importing";
        case C::disabled: return "Pictavo is off";
        case C::setupRequired: return name + " needs its first import set up in the Pictavo window";
        case C::syncInProgress: return name + " is already syncing";
        case C::destinationNeedsChoice:
            return "The destination settings file " + name +
                   " is damaged, so Pictavo does not know where to import. Choose the destination again in Settings; "
                   "nothing is imported until then.";
    }
    // Reached only when c holds a value outside the enumerators; the message is then empty.
    return {};
}

}  // namespace

SyncEngineError::SyncEngineError(Case c, UUID id, std::string name)
    : case_(c), cameraID_(id), cameraName_(std::move(name)), text_(describe(case_, cameraID_, cameraName_)) {}

std::string_view SyncEngineError::caseName() const {
    switch (case_) {
        case Case::unknownCamera: return "unknownCamera";
        case Case::noEndpoint: return "noEndpoint";
        case Case::connectionInProgress: return "connectionInProgress";
        case Case::notConnected: return "notConnected";
        case Case::disabled: return "disabled";
        case Case::setupRequired: return "setupRequired";
        case Case::syncInProgress: return "syncInProgress";
        case Case::destinationNeedsChoice: return "destinationNeedsChoice";
    }
    return {};
}

}  // namespace tavo
