#pragma once

#include "Platform/PhotoLibrary/PhotoLibrary.hpp"

#include "TavoCore/ImportDestinationProvider.hpp"

#include <memory>
#include <string>

namespace tavo {

// Builds the photo library destination for configurations of kind
// "apple.photos". Holds only the library its destinations work on; safe to
// use from any thread.
class PhotosDestinationProvider final : public ImportDestinationProvider {
public:
    static ImportDestinationKind staticKind();
    static std::string staticDisplayName();
    // The one built-in configuration, made once and never changed: the
    // destination used while none has been chosen.
    static const DestinationConfiguration& sharedDefaultConfiguration();

    explicit PhotosDestinationProvider(std::shared_ptr<PhotoLibrary> library);

    ImportDestinationKind kind() const override { return staticKind(); }
    std::string displayName() const override { return staticDisplayName(); }
    DestinationSetup setup() const override { return DestinationSetup::none; }
    std::optional<DestinationConfiguration> defaultConfiguration() const override { return sharedDefaultConfiguration(); }

    // A new destination for a configuration of this kind (letter case
    // counts); its name, location and options are not read.
    std::shared_ptr<ImportDestination> makeDestination(const DestinationConfiguration& configuration) const override;

private:
    std::shared_ptr<PhotoLibrary> library_;
};

}  // namespace tavo
