#pragma once

#include "TavoBackend/DistributionChannel.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace tavo {

// How this copy of the application introduces itself to the web service.
struct ClientIdentity {
    std::string bundleID;  // empty when the bundle has none
    std::string version;   // "CFBundleShortVersionString"; empty when missing or not text
    std::string build;     // "CFBundleVersion"; empty when missing or not text
    DistributionChannel channel = DistributionChannel::appStore;

    friend bool operator==(const ClientIdentity&, const ClientIdentity&) = default;

    // The identity of this build, read from the main bundle on every call.
    static ClientIdentity current();

    // The identity a bundle with this identifier and information dictionary
    // gives. Never fails: missing or non-text values become empty text, and
    // the channel is `direct` only for exactly "direct".
    static ClientIdentity fromBundle(const std::optional<std::string>& bundleIdentifier, const Json& infoDictionary);
};

}  // namespace tavo

template <>
struct std::hash<tavo::ClientIdentity> {
    std::size_t operator()(const tavo::ClientIdentity& identity) const noexcept;
};
