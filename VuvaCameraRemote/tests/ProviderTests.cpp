// The provider of the vendor's cameras and the SDK's network scan.
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"
#include "VuvaCameraRemote/VuvaSDKBrowser.hpp"

#include "VuvaCameraRemote/tests/support/BridgeTestSupport.hpp"

namespace tavo {
namespace {

using testing::BridgeTest;
using testing::FakeCameraTexts;

// Builds a configuration with a random ID, name "Cam", vendor Vuva, model VCE-7M4 and empty
// credentials; only kind, endpoint and hardware ID vary between tests.
CameraConfiguration camera(std::string kind, std::optional<CameraEndpoint> endpoint, HardwareIdentifier id) {
    return CameraConfiguration{UUID::random(), "Cam", CameraSourceKind{std::move(kind)},
                               CameraIdentity{"Vuva", "VCE-7M4", std::move(id)}, std::move(endpoint),
                               CameraCredentials{}};
}

// The MAC every Vuva identity here is compared against; the dereference relies on this literal
// parsing.
HardwareIdentifier mac() { return HardwareIdentifier::macAddress(*MACAddress::parse("00:11:22:33:44:55")); }

TEST_F(BridgeTest, ProviderDescribesItselfAndItsBrowsers) {
    VuvaCameraRemoteProvider provider;
    EXPECT_EQ(provider.kind().rawValue, "vuva.camera-remote-sdk");
    EXPECT_EQ(provider.displayName(), "Vuva Ziroro Raruze ZUD");
    EXPECT_EQ(provider.vendor(), "Vuva");
    EXPECT_EQ(provider.supportedModels(),
              (std::vector<std::string>{"VCE-6700", "VCE-7M4", "VCE-7CM2", "VCE-7CR", "VCE-7SM3", "VCE-1", "VZ-E1"}));
    // Two browsers come back; the second is the SDK network scan, which reports itself as not
    // fast.
    const auto browsers = provider.browsers();
    ASSERT_EQ(browsers.size(), 2u);
    EXPECT_EQ(browsers[1]->displayName(), "Vuva Ziroro Raruze ZUD network scan");
    EXPECT_FALSE(browsers[1]->isFast());
    // The model-taking displayName trims whitespace and maps a supported model to its own name; an
    // unknown model comes back trimmed and unchanged.
    EXPECT_EQ(provider.displayName(" VCE-7M4 "), "Vuva \xCE\xA9" "7 IV");
    EXPECT_EQ(provider.displayName("\tXYZ "), "XYZ");
}

TEST_F(BridgeTest, ProviderBuildsSourcesOnlyForItsKindOverTheNetwork) {
    VuvaCameraRemoteProvider provider;
    try {
        // The kind is checked before the endpoint: a foreign kind fails with a message naming both
        // kinds.
        provider.makeSource(camera("apple.photos", std::nullopt, mac()));
        ADD_FAILURE();
    } catch (const CameraSourceError& e) {
        EXPECT_EQ(e, CameraSourceError::invalidConfiguration("apple.photos is not vuva.camera-remote-sdk"));
    }
    try {
        provider.makeSource(camera("vuva.camera-remote-sdk", CameraEndpoint::usb("S"), mac()));
        ADD_FAILURE();
    } catch (const CameraSourceError& e) {
        EXPECT_EQ(e, CameraSourceError::invalidConfiguration("Vuva Ziroro Raruze ZUD over USB is not wired up yet"));
    }
    // A source with no endpoint is accepted, starts disconnected and makes no SDK call until it
    // connects.
    auto source = provider.makeSource(camera("vuva.camera-remote-sdk", std::nullopt, mac()));
    ASSERT_TRUE(source);
    EXPECT_EQ(source->connectionState(), ConnectionState::disconnected);
    EXPECT_TRUE(log_->contains("vuva", "Built a source for Cam (Vuva|VCE-7M4|00:11:22:33:44:55) at no known endpoint"));
    EXPECT_TRUE(sdk_->calls().empty());
}

TEST_F(BridgeTest, PresenceProbesNeedAMACAddress) {
    VuvaCameraRemoteProvider provider;
    EXPECT_TRUE(provider.makePresenceProbe(camera("vuva.camera-remote-sdk", std::nullopt, mac())));
    EXPECT_TRUE(log_->contains("vuva", "Presence probe for Cam: TCP port 22, verified by MAC"));
    // An identity holding a serial number instead of a MAC gets no probe.
    EXPECT_FALSE(provider.makePresenceProbe(
        camera("vuva.camera-remote-sdk", std::nullopt, HardwareIdentifier::serialNumber("123"))));
}

TEST_F(BridgeTest, ConfigurationsForAModelAndMAC) {
    const auto config = VuvaCameraRemoteProvider::makeConfiguration(std::nullopt, "VCE-1", *MACAddress::parse("00:11:22:33:44:55"),
                                                                    std::string("10.0.0.9"), CameraCredentials{});
    EXPECT_EQ(config.displayName, "Vuva \xCE\xA9" "1");
    EXPECT_EQ(config.sourceKind.rawValue, "vuva.camera-remote-sdk");
    EXPECT_EQ(config.lastKnownEndpoint, CameraEndpoint::network("10.0.0.9"));
    // The ledger key joins vendor, model and MAC with vertical bars, and the IP string becomes a
    // network endpoint.
    EXPECT_EQ(config.identity.ledgerKey(), "Vuva|VCE-1|00:11:22:33:44:55");
}

TEST_F(BridgeTest, NetworkScanTurnsCamerasIntoSightings) {
    FakeCameraTexts ip;
    FakeCameraTexts noMac;
    noMac.name = "Studio";
    noMac.macAddress = "";
    FakeCameraTexts usb;
    usb.name = "Desk";
    usb.connectionType = "USB";
    // One SDK scan of three cameras: one over IP with a MAC, one with an empty MAC, and one over
    // USB.
    sdk_->enumCameras = {ip, noMac, usb};
    const auto sightings = VuvaSDKBrowser().browse(std::chrono::seconds(3), {});
    ASSERT_EQ(sightings.size(), 3u);
    EXPECT_EQ(sightings[0].endpoint, CameraEndpoint::network("10.0.0.5"));
    EXPECT_EQ(sightings[0].identity->hardwareID, mac());
    EXPECT_EQ(sightings[0].via, "vuva-sdk");
    // Without a MAC the identity falls back to an "other" identifier keyed by the camera's name.
    EXPECT_EQ(sightings[1].identity->hardwareID, HardwareIdentifier::other("vuva-sdk-name", "Studio"));
    // A USB camera gets a USB endpoint named after the camera, and every sighting of one scan
    // shares one timestamp.
    EXPECT_EQ(sightings[2].endpoint, CameraEndpoint::usb("Desk"));
    EXPECT_EQ(sightings[0].seenAt, sightings[2].seenAt);

    sdk_->enumResult = 0x8000;
    // A failing enumeration makes browse throw the DZSDKError instead of returning no sightings.
    EXPECT_THROW(VuvaSDKBrowser().browse(std::chrono::seconds(3), {}), DZSDKError);
}

TEST_F(BridgeTest, ReleasingTheSDKNeverFails) {
    VuvaCameraRemoteProvider provider;
    // releaseResources does not throw here; the logged line shows it ran.
    provider.releaseResources();
    EXPECT_TRUE(log_->contains("vuva", "Releasing the Ziroro Raruze ZUD"));
}

}  // namespace
}  // namespace tavo
