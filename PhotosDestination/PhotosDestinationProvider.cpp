/*
 * Creates Photos library destinations from configurations. The kind and display name come from the
 * photos constants, and the default configuration is built once on first use. makeDestination
 * checks the configuration's kind before wrapping the provider's shared library in a new
 * PhotosLibraryDestination.
 */
#include "PhotosDestination/PhotosDestinationProvider.hpp"

#include "PhotosDestination/PhotosDestinationLog.hpp"
#include "PhotosDestination/PhotosLibraryDestination.hpp"
#include "PhotosDestination/PhotosTexts.hpp"

#include "TavoLogging/AppLogger.hpp"

namespace tavo {

ImportDestinationKind PhotosDestinationProvider::staticKind() { return ImportDestinationKind{std::string(photos::kind)}; }

std::string PhotosDestinationProvider::staticDisplayName() { return std::string(photos::displayName); }

// Initialisation of the function-local static runs once, even when first calls race.
const DestinationConfiguration& PhotosDestinationProvider::sharedDefaultConfiguration() {
    // Never destroyed, so it stays readable while the process exits.
    static const auto* configuration =
        new DestinationConfiguration{staticKind(), staticDisplayName(), DestinationLocation::builtIn(), {}};
    return *configuration;
}

PhotosDestinationProvider::PhotosDestinationProvider(std::shared_ptr<PhotoLibrary> library) : library_(std::move(library)) {}

std::shared_ptr<ImportDestination> PhotosDestinationProvider::makeDestination(const DestinationConfiguration& configuration) const {
    // Exact bytes: a kind that differs only in letter case is another kind.
    if (configuration.kind.rawValue != photos::kind) {
        TAVO_LOG_ERROR(photosLog(), "makeDestination(for:)",
                       "Asked to build a Photos destination for a configuration of kind " + configuration.kind.rawValue);
        // A wrong kind is both logged and thrown, and no destination is made.
        throw ImportDestinationError::unavailable(configuration.kind.rawValue + " is not " + std::string(photos::kind));
    }
    // Each call makes a fresh destination, and all of them share this provider's library.
    auto destination = std::make_shared<PhotosLibraryDestination>(library_);
    TAVO_LOG_INFO(photosLog(), "makeDestination(for:)", "Built the Photos destination");
    return destination;
}

}  // namespace tavo
