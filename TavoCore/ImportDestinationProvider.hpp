#pragma once

#include "TavoCore/DestinationConfiguration.hpp"
#include "TavoCore/DestinationSetup.hpp"
#include "TavoCore/ImportDestination.hpp"
#include "TavoCore/ImportDestinationKind.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tavo {

// Serves one destination kind. Made at start and only read afterwards, from
// any thread. Failures are thrown as ImportDestinationError.
class ImportDestinationProvider {
public:
    virtual ~ImportDestinationProvider() = default;

    virtual ImportDestinationKind kind() const = 0;
    virtual std::string displayName() const = 0;
    virtual DestinationSetup setup() const = 0;

    // A configuration that needs no choice by the user. By default none.
    virtual std::optional<DestinationConfiguration> defaultConfiguration() const;

    // A configuration for a folder the user chose. By default:
    // unsupportedOperation("choosing a folder for " + displayName()).
    virtual DestinationConfiguration configuration(const std::filesystem::path& forDirectory) const;

    virtual std::shared_ptr<ImportDestination> makeDestination(const DestinationConfiguration& configuration) const = 0;
};

}  // namespace tavo
