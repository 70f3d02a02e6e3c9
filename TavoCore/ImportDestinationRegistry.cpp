/*
 * Looks up providers by kind with a linear scan in registration order, and turns a configuration
 * into a destination through the matching provider.
 */
#include "TavoCore/ImportDestinationRegistry.hpp"

namespace tavo {

std::shared_ptr<ImportDestinationProvider> ImportDestinationRegistry::provider(const ImportDestinationKind& forKind) const {
    // If two providers share a kind, the one registered first wins.
    for (const auto& candidate : providers_) {
        if (candidate->kind() == forKind) return candidate;
    }
    return nullptr;
}

std::shared_ptr<ImportDestination> ImportDestinationRegistry::makeDestination(const DestinationConfiguration& configuration) const {
    const auto found = provider(configuration.kind);
    // A missing provider becomes an unavailable error, so callers handle it like any other
    // destination failure.
    if (!found) {
        throw ImportDestinationError::unavailable("No destination of kind " + configuration.kind.rawValue +
                                                  " is available in this build");
    }
    return found->makeDestination(configuration);
}

}  // namespace tavo
