/*
 * Exposes the bundle facts compiled into this build as an optional identifier and an information
 * dictionary.
 */
#include "TavoBackend/MainBundle.hpp"

#include "TavoBackend/BuildSettings.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

std::optional<std::string> MainBundle::bundleIdentifier() {
    const std::string identifier = TAVO_BACKEND_BUNDLE_IDENTIFIER;
    // An empty build setting means no identifier.
    if (identifier.empty()) return std::nullopt;
    return identifier;
}

const Json& MainBundle::infoDictionary() {
    // Built on the first call and never destroyed, so the returned reference stays valid until the
    // program exits.
    static const Json* info = new Json{
        {"CFBundleIdentifier", TAVO_BACKEND_BUNDLE_IDENTIFIER},
        {"CFBundleShortVersionString", TAVO_BACKEND_SHORT_VERSION},
        {"CFBundleVersion", TAVO_BACKEND_BUILD_NUMBER},
        {"PictavoDistributionChannel", TAVO_BACKEND_DISTRIBUTION_CHANNEL},
    };
    return *info;
}

}  // namespace tavo
