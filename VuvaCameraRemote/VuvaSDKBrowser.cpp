/*
 * Runs the SDK's own network scan on the SDK call queue and turns each described camera into a
 * sighting. browse starts the library and enumerates in one queued call, so no other SDK call runs
 * between the two. Every sighting of one scan is stamped with the same time.
 */
#include "VuvaCameraRemote/VuvaSDKBrowser.hpp"

#include "TavoCore/MACAddress.hpp"
#include "TavoLogging/Duration.hpp"
#include "VuvaCameraRemote/DZSDKError.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"
#include "VuvaCameraRemote/VuvaErrorInfo.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"

namespace tavo {

// A null queue means the process-wide shared queue.
VuvaSDKBrowser::VuvaSDKBrowser(SDKCallQueue* queue) : queue_(queue ? queue : &SDKCallQueue::shared()) {}

CameraSighting VuvaSDKBrowser::sighting(const DZSDKCameraDescription& camera, Date seenAt) {
    // When the MAC does not parse, the camera is keyed by its SDK name instead.
    HardwareIdentifier hardware = HardwareIdentifier::other("vuva-sdk-name", camera.name);
    if (const auto mac = MACAddress::parse(camera.macAddress)) {
        hardware = HardwareIdentifier::macAddress(*mac);
    } else {
        TAVO_LOG_WARNING(vuvaLog(), "browse(timeout:)",
                         "SDK scan found " + camera.model + " '" + camera.name + "' without a usable MAC ('" +
                             camera.macAddress + "'); identifying it by name");
    }
    CameraIdentity identity{"Vuva", camera.model, hardware};
    // Only an IP connection with a non-empty address becomes a network endpoint. Anything else,
    // including an IP camera without an address, is addressed over USB by name.
    const CameraEndpoint endpoint = camera.connectionType == "IP" && !camera.ipAddress.empty()
                                        ? CameraEndpoint::network(camera.ipAddress)
                                        : CameraEndpoint::usb(camera.name);
    TAVO_LOG_DEBUG(vuvaLog(), "browse(timeout:)",
                   "SDK scan sighting: " + identity.ledgerKey() + " at " + endpoint.description() + ", pairing " +
                       camera.pairingNecessity + ", SSH " + (camera.sshRequired ? "on" : "off"));
    return CameraSighting{identity, endpoint, CameraSourceKind{std::string(VuvaCameraRemoteProvider::kindRawValue)},
                          seenAt, "vuva-sdk"};
}

// Neither the stop token nor the timeout shortens the scan; the timeout appears only in the log.
std::vector<CameraSighting> VuvaSDKBrowser::browse(Microseconds timeout, std::stop_token) {
    TAVO_LOG_INFO(vuvaLog(), "browse(timeout:)",
                  "SDK network scan starting (the SDK ignores the " + logDescription(timeout) +
                      " hint and blocks about 26 s)");
    const auto start = std::chrono::steady_clock::now();
    std::vector<DZSDKCameraDescription> cameras;
    try {
        cameras = queue_->run([] {
            std::optional<DZSDKError> error;
            // A failure that comes with no error object from the SDK becomes a bridge error with a
            // fixed text, so the catch below always has an exception to log.
            if (!DZSDKLibrary::startReturningError(&error)) throw error.value_or(DZSDKBridgeError("Init failed"));
            auto found = DZSDKLibrary::enumerateCamerasReturningError(&error);
            if (!found) throw error.value_or(DZSDKBridgeError("The scan failed"));
            return std::move(*found);
        });
    } catch (...) {
        TAVO_LOG_ERROR(vuvaLog(), "browse(timeout:)",
                       "SDK network scan failed after " + logDescription(std::chrono::steady_clock::now() - start) +
                           ": " + VuvaErrorInfo::from(std::current_exception()).description());
        throw;
    }
    const Date seenAt = systemNow();
    std::vector<CameraSighting> sightings;
    sightings.reserve(cameras.size());
    for (const auto& camera : cameras) sightings.push_back(sighting(camera, seenAt));
    TAVO_LOG_INFO(vuvaLog(), "browse(timeout:)",
                  "SDK network scan found " + std::to_string(sightings.size()) + " camera(s) in " +
                      logDescription(std::chrono::steady_clock::now() - start));
    return sightings;
}

}  // namespace tavo
