/*
 * Default behaviours for a destination's optional operations: a fixed instance identifier, a
 * removal note built from displayName(), no authorization needed, no matches found, and removal
 * refused.
 */
#include "TavoCore/ImportDestination.hpp"

namespace tavo {

std::string ImportDestination::instanceIdentifier() const { return "default"; }

std::string ImportDestination::removalNote() const { return "Removed items are deleted from " + displayName() + "."; }

AuthorizationState ImportDestination::authorizationState() { return AuthorizationState::notRequired(); }

AuthorizationState ImportDestination::requestAuthorization() { return AuthorizationState::notRequired(); }

// An empty map means none of the assets is reported as already held.
DestinationMatches ImportDestination::reconcile(const std::vector<CameraAsset>&, const CameraIdentity&, std::stop_token) {
    return {};
}

// Throws rather than returning an empty report, so an unsupported removal differs from one that
// removed nothing.
RemovalReport ImportDestination::remove(const std::vector<DestinationItemReference>&, std::stop_token) {
    throw ImportDestinationError::unsupportedOperation("removing items");
}

}  // namespace tavo
