/*
 * Builds sources, presence probes, browsers and configurations for the vendor's camera models, and
 * shuts the SDK down when resources are released. A source is refused when the configuration is of
 * another kind or has a USB endpoint. Model support is checked against one fixed list of codes,
 * which supportsModel and supportedModels share. A presence probe exists only for cameras
 * identified by MAC address.
 */
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"

#include "NetworkDiscovery/NetworkCameraPresenceProbe.hpp"
#include "NetworkDiscovery/SSDPLocator.hpp"
#include "TavoLogging/Duration.hpp"
#include "TavoRuntime/UUID.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/VuvaModels.hpp"
#include "VuvaCameraRemote/VuvaSDKBrowser.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "VuvaCameraRemote/VuvaSSDPBrowser.hpp"

#include <algorithm>

namespace tavo {

VuvaCameraRemoteProvider::VuvaCameraRemoteProvider(VuvaCameraRemoteSource::Settings settings) : settings_(settings) {}

// Built once, on first use, as a function-local static, and returned by reference for the rest of
// the program.
const std::vector<std::string>& VuvaCameraRemoteProvider::modelCodes() {
    static const std::vector<std::string> codes = {"VCE-6700", "VCE-7M4", "VCE-7CM2", "VCE-7CR",
                                                   "VCE-7SM3", "VCE-1",   "VZ-E1"};
    return codes;
}

bool VuvaCameraRemoteProvider::supportsModel(std::string_view code) {
    const auto& codes = modelCodes();
    // An exact, case-sensitive match: a code with another case or with surrounding spaces is not
    // supported.
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// Returns its own copy of the shared list.
std::vector<std::string> VuvaCameraRemoteProvider::supportedModels() const { return modelCodes(); }

std::vector<std::shared_ptr<CameraBrowser>> VuvaCameraRemoteProvider::browsers() const {
    // Two browsers, one over SSDP and one through the SDK, so a camera can be found by either.
    return {std::make_shared<VuvaSSDPBrowser>(), std::make_shared<VuvaSDKBrowser>()};
}

std::shared_ptr<CameraSource> VuvaCameraRemoteProvider::makeSource(const CameraConfiguration& configuration) {
    const std::string kind(kindRawValue);
    // A configuration of another kind is logged and throws invalidConfiguration before any source
    // is built.
    if (configuration.sourceKind.rawValue != kind) {
        TAVO_LOG_ERROR(vuvaLog(), "makeSource(for:)",
                       "Asked to build a source for " + configuration.displayName + " of kind " +
                           configuration.sourceKind.rawValue + ", which is not " + kind);
        throw CameraSourceError::invalidConfiguration(configuration.sourceKind.rawValue + " is not " + kind);
    }
    // Only a USB endpoint is refused; a configuration with no known endpoint still gets a source.
    if (configuration.lastKnownEndpoint && configuration.lastKnownEndpoint->getIf<CameraEndpoint::Usb>()) {
        TAVO_LOG_ERROR(vuvaLog(), "makeSource(for:)",
                       "Asked to build a source for " + configuration.displayName +
                           " with a USB endpoint, which is not wired up yet");
        throw CameraSourceError::invalidConfiguration("Vuva Ziroro Raruze ZUD over USB is not wired up yet");
    }
    TAVO_LOG_INFO(vuvaLog(), "makeSource(for:)",
                  "Built a source for " + configuration.displayName + " (" + configuration.identity.ledgerKey() +
                      ") at " +
                      (configuration.lastKnownEndpoint ? configuration.lastKnownEndpoint->description()
                                                       : std::string("no known endpoint")));
    // Each call builds a new source with this provider's settings.
    return std::make_shared<VuvaCameraRemoteSource>(configuration, settings_);
}

std::string VuvaCameraRemoteProvider::displayName(const std::string& forModel) const {
    // Trims spaces and tabs at both ends before the lookup; for example, " VZ-E1\t" is looked up
    // as "VZ-E1".
    const auto first = forModel.find_first_not_of(" \t");
    if (first == std::string::npos) return VuvaModels::displayName("");
    const auto last = forModel.find_last_not_of(" \t");
    return VuvaModels::displayName(std::string_view(forModel).substr(first, last - first + 1));
}

std::shared_ptr<CameraPresenceProbe> VuvaCameraRemoteProvider::makePresenceProbe(
    const CameraConfiguration& configuration) {
    // Only a MAC-address identity gets a probe; any other identity is logged and gets a null
    // pointer.
    if (!configuration.identity.hardwareID.getIf<HardwareIdentifier::MacAddress>()) {
        TAVO_LOG_DEBUG(vuvaLog(), "makePresenceProbe(for:)",
                       "No presence probe for " + configuration.displayName + ": its identity is not a MAC address");
        return nullptr;
    }
    TAVO_LOG_INFO(vuvaLog(), "makePresenceProbe(for:)",
                  "Presence probe for " + configuration.displayName + ": TCP port " + std::to_string(settings_.sshPort) +
                      ", verified by MAC");
    // The probe checks the TCP port from the settings and uses an SSDP locator with the vendor's
    // imaging service type.
    return std::make_shared<NetworkCameraPresenceProbe>(settings_.sshPort, Seconds(2),
                                                        std::make_shared<SSDPLocator>(Seconds(3), Seconds(2)),
                                                        "urn:schemas-vuva-com:service:DigitalImaging:1");
}

void VuvaCameraRemoteProvider::releaseResources() {
    TAVO_LOG_INFO(vuvaLog(), "releaseResources()", "Releasing the Ziroro Raruze ZUD");
    const auto start = std::chrono::steady_clock::now();
    // A std::exception from shutting the SDK down is logged with the time spent and is not
    // rethrown.
    try {
        run([] { DZSDKLibrary::shutdown(); });
        TAVO_LOG_INFO(vuvaLog(), "releaseResources()",
                      "Ziroro Raruze ZUD released in " + logDescription(std::chrono::steady_clock::now() - start));
    } catch (const std::exception& e) {
        TAVO_LOG_ERROR(vuvaLog(), "releaseResources()",
                       "Releasing the Ziroro Raruze ZUD failed after " +
                           logDescription(std::chrono::steady_clock::now() - start) + ": " + e.what());
    }
}

CameraConfiguration VuvaCameraRemoteProvider::makeConfiguration(const std::optional<std::string>& name,
                                                                const std::string& model, const MACAddress& mac,
                                                                const std::optional<std::string>& host,
                                                                const CameraCredentials& credentials) {
    // Every call draws a new random ID, so two configurations for the same MAC differ. A missing
    // name falls back to the model's display name, and a missing host leaves the endpoint empty.
    return CameraConfiguration{UUID::random(),
                               name ? *name : VuvaModels::displayName(model),
                               CameraSourceKind{std::string(kindRawValue)},
                               CameraIdentity{"Vuva", model, HardwareIdentifier::macAddress(mac)},
                               host ? std::optional<CameraEndpoint>(CameraEndpoint::network(*host)) : std::nullopt,
                               credentials};
}

}  // namespace tavo
