#pragma once

#include "TavoCore/ImportDestinationProvider.hpp"

#include <memory>
#include <vector>

namespace tavo {

// The destination providers of the build, found by kind. Read-only after
// construction: safe to use from any thread.
class ImportDestinationRegistry {
public:
    explicit ImportDestinationRegistry(std::vector<std::shared_ptr<ImportDestinationProvider>> providers)
        : providers_(std::move(providers)) {}

    // In registration order.
    const std::vector<std::shared_ptr<ImportDestinationProvider>>& providers() const { return providers_; }

    // The first provider whose kind has the same text, or null.
    std::shared_ptr<ImportDestinationProvider> provider(const ImportDestinationKind& forKind) const;

    // The provider's destination; a provider's failure passes through
    // unchanged. Without a provider: unavailable("No destination of kind <kind>
    // is available in this build").
    std::shared_ptr<ImportDestination> makeDestination(const DestinationConfiguration& configuration) const;

private:
    std::vector<std::shared_ptr<ImportDestinationProvider>> providers_;
};

}  // namespace tavo
