/*
 * Turns a bundle identifier and an information dictionary into the identity the service client
 * sends. current reads the build-time values through MainBundle on every call, and the hash covers
 * the same four fields that equality compares.
 */
#include "TavoBackend/ClientIdentity.hpp"

#include "TavoBackend/MainBundle.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

namespace {

// Gives empty text for a non-object dictionary, a missing key or a non-text value, so fromBundle
// never throws on a malformed dictionary.
std::string textValue(const Json& info, const char* key) {
    if (!info.is_object()) return {};
    const auto found = info.find(key);
    if (found == info.end() || !found->is_string()) return {};
    return found->get<std::string>();
}

}  // namespace

ClientIdentity ClientIdentity::current() {
    return fromBundle(MainBundle::bundleIdentifier(), MainBundle::infoDictionary());
}

ClientIdentity ClientIdentity::fromBundle(const std::optional<std::string>& bundleIdentifier, const Json& infoDictionary) {
    ClientIdentity identity;
    identity.bundleID = bundleIdentifier.value_or("");
    identity.version = textValue(infoDictionary, "CFBundleShortVersionString");
    identity.build = textValue(infoDictionary, "CFBundleVersion");
    // Any text other than "app-store" or "direct", including an empty or missing one, falls back
    // to appStore.
    identity.channel = distributionChannel(textValue(infoDictionary, "PictavoDistributionChannel"))
                           .value_or(DistributionChannel::appStore);
    return identity;
}

}  // namespace tavo

std::size_t std::hash<tavo::ClientIdentity>::operator()(const tavo::ClientIdentity& identity) const noexcept {
    tavo::Hasher hasher;
    hasher.combine(identity.bundleID);
    hasher.combine(identity.version);
    hasher.combine(identity.build);
    hasher.combine(identity.channel);
    return hasher.finalize();
}
