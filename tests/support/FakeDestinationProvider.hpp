#pragma once

#include "TavoCore/ImportDestinationProvider.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace tavo::testing {

// A provider that hands out one given destination for every configuration of
// its kind, or fails as told. With setup chooseDirectory it makes directory
// configurations from chosen folders (the bookmark is the path's bytes).
class FakeDestinationProvider final : public ImportDestinationProvider {
public:
    FakeDestinationProvider(ImportDestinationKind kind, std::string displayName, DestinationSetup setup,
                            std::shared_ptr<ImportDestination> destination);

    void setDefaultConfiguration(std::optional<DestinationConfiguration> configuration);
    void failMakeDestination(ImportDestinationError error);
    // Every configuration makeDestination was asked for, in order.
    std::vector<DestinationConfiguration> requestedConfigurations() const;

    ImportDestinationKind kind() const override { return kind_; }
    std::string displayName() const override { return displayName_; }
    DestinationSetup setup() const override { return setup_; }
    std::optional<DestinationConfiguration> defaultConfiguration() const override;
    DestinationConfiguration configuration(const std::filesystem::path& forDirectory) const override;
    std::shared_ptr<ImportDestination> makeDestination(const DestinationConfiguration& configuration) const override;

private:
    const ImportDestinationKind kind_;
    const std::string displayName_;
    const DestinationSetup setup_;
    const std::shared_ptr<ImportDestination> destination_;

    mutable std::mutex mutex_;
    std::optional<DestinationConfiguration> defaultConfiguration_;
    std::optional<ImportDestinationError> makeError_;
    mutable std::vector<DestinationConfiguration> requested_;
};

}  // namespace tavo::testing
