/*
 * Default answers for a provider that offers no ready configuration and cannot be pointed at a
 * folder; a provider that supports either overrides these.
 */
#include "TavoCore/ImportDestinationProvider.hpp"

namespace tavo {

std::optional<DestinationConfiguration> ImportDestinationProvider::defaultConfiguration() const { return std::nullopt; }

DestinationConfiguration ImportDestinationProvider::configuration(const std::filesystem::path&) const {
    throw ImportDestinationError::unsupportedOperation("choosing a folder for " + displayName());
}

}  // namespace tavo
