/*
 * Looks up providers by kind with a linear scan of the registered list and forwards each request
 * to the match. An unknown kind is handled differently by each call: names fall back to the model
 * code, sources throw, and probes come back null.
 */
#include "TavoCore/CameraSourceRegistry.hpp"

namespace tavo {

std::shared_ptr<CameraSourceProvider> CameraSourceRegistry::provider(const CameraSourceKind& forKind) const {
    // The scan runs in registration order, so if two providers share a kind, the later one is
    // never reached.
    for (const auto& candidate : providers_) {
        if (candidate->kind() == forKind) return candidate;
    }
    return nullptr;
}

std::string CameraSourceRegistry::displayName(const std::string& forModel, const CameraSourceKind& kind) const {
    const auto found = provider(kind);
    return found ? found->displayName(forModel) : forModel;
}

std::shared_ptr<CameraSource> CameraSourceRegistry::makeSource(const CameraConfiguration& configuration) const {
    const auto found = provider(configuration.sourceKind);
    if (!found) throw CameraSourceError::invalidConfiguration("No provider registered for " + configuration.sourceKind.rawValue);
    return found->makeSource(configuration);
}

std::vector<std::shared_ptr<CameraBrowser>> CameraSourceRegistry::browsers() const {
    std::vector<std::shared_ptr<CameraBrowser>> all;
    for (const auto& each : providers_) {
        // Each provider's browsers() is called again on every call, so the list shows what the
        // providers return now.
        auto list = each->browsers();
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

std::shared_ptr<CameraPresenceProbe> CameraSourceRegistry::makePresenceProbe(const CameraConfiguration& configuration) const {
    const auto found = provider(configuration.sourceKind);
    return found ? found->makePresenceProbe(configuration) : nullptr;
}

}  // namespace tavo
