#pragma once

#include "TavoCore/CameraSourceProvider.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tavo {

// The camera-source providers of the build, found by kind. Holds no lock and
// changes no state: safe to use from any thread.
class CameraSourceRegistry {
public:
    explicit CameraSourceRegistry(std::vector<std::shared_ptr<CameraSourceProvider>> providers)
        : providers_(std::move(providers)) {}

    // In registration order.
    const std::vector<std::shared_ptr<CameraSourceProvider>>& providers() const { return providers_; }

    // The first provider whose kind has exactly this text, or null.
    std::shared_ptr<CameraSourceProvider> provider(const CameraSourceKind& forKind) const;

    // The provider's display name of the model; the code unchanged without one.
    std::string displayName(const std::string& forModel, const CameraSourceKind& kind) const;

    // Fails with invalidConfiguration "No provider registered for <kind>" when
    // no provider serves the configuration's kind; a provider's own failure
    // passes through unchanged.
    std::shared_ptr<CameraSource> makeSource(const CameraConfiguration& configuration) const;

    // Every provider's browsers, in provider order, each provider's in its order.
    std::vector<std::shared_ptr<CameraBrowser>> browsers() const;

    // Null when no provider serves the kind or the provider cannot probe.
    std::shared_ptr<CameraPresenceProbe> makePresenceProbe(const CameraConfiguration& configuration) const;

private:
    std::vector<std::shared_ptr<CameraSourceProvider>> providers_;
};

}  // namespace tavo
