// The connection test of the Cameras pane against the simulated camera,
// through the real SDK core and our network plug-in: a camera met for the
// first time presents its host key, the user trusts it, the test connects.
#include "tests/support/LogCapture.hpp"

#include "ImportPipeline/InMemoryImportLedger.hpp"
#include "ImportPipeline/StagingArea.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoCore/CameraLocator.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"
#include "TavoService/SyncEngine.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/DZSDKLinkedFunctions.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "tests/support/FakeDestinationProvider.hpp"
#include "tests/support/FakeImportDestination.hpp"
#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

namespace fs = std::filesystem;
using TestState = SettingsModel::TestState;

// The simulated camera is where its configuration says.
class LastKnownLocator final : public CameraLocator {
public:
    std::optional<CameraEndpoint> locate(const MACAddress&, const std::optional<CameraEndpoint>& lastKnown,
                                         std::stop_token) override {
        return lastKnown;
    }
};

TestState runTest(SettingsModel& model, void (SettingsModel::*operation)(std::function<void()>)) {
    bool done = false;
    (model.*operation)([&] { done = true; });
    EXPECT_TRUE(testing::processEventsUntil([&] { return done; }, std::chrono::seconds(120)));
    return model.testState();
}

TEST(CamerasEndToEnd, FirstTestOffersTheCamerasKeyAndTrustingItConnects) {
    testing::LogCapture logs;
    const auto root = camsim::testing::freshDir("cameras-pane-road");
    // The core reaches a camera on port 22: a loopback address of our own where it is free.
    std::string unavailable;
    const std::string address = camsim::testing::freeLoopbackAddress(22, unavailable);
    if (address.empty()) GTEST_SKIP() << unavailable;
    camsim::testing::SimulatorProcess sim(VUVA_CAMERA_SIM_PATH,
                                          {"--state", (root / "sim").string(), "--address", address, "--ssh-port", "22",
                                           "--generate", "2"},
                                          "secret-pass");
    if (!sim.ready()) GTEST_SKIP() << "the simulated camera could not serve " << address << ":22: " << sim.readyLine();
    useLinkedSDK();

    auto store = std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
    auto memory = std::make_shared<InMemoryImportLedger>();
    auto destinations = std::make_shared<testing::FakeDestinationProvider>(
        ImportDestinationKind{"test.destination"}, "Test Destinations", DestinationSetup::none,
        std::make_shared<testing::FakeImportDestination>());
    auto engine = std::make_unique<SyncEngine>(
        store, memory, memory, StagingArea(root / "Staging"), CameraSourceRegistry({std::make_shared<VuvaCameraRemoteProvider>()}),
        ImportDestinationRegistry({destinations}), std::make_shared<DestinationStore>(std::nullopt),
        DestinationConfiguration{ImportDestinationKind{"test.destination"}, "Test", DestinationLocation::builtIn(), {}},
        std::make_shared<LastKnownLocator>(), PresencePolicy{});

    const auto camera = VuvaCameraRemoteProvider::makeConfiguration(
        std::string("Sim"), "VCE-7M4", *MACAddress::parse("02:00:5E:10:00:47"), address,
        CameraCredentials{std::string("admin"), std::string("secret-pass"), std::nullopt});
    store->add(ConfiguredCamera{camera, SyncSettings{}, Date{}});
    {
        SettingsModel model(*engine);
        engine->setEnabled(true);
        const auto first = runTest(model, &SettingsModel::testConnection);
        ASSERT_EQ(first.caseOf, TestState::Case::untrusted) << first.text;
        // The camera's key, as the session writes it (the digest without its "SHA256:" label).
        ASSERT_FALSE(first.text.empty());
        EXPECT_TRUE(sim.fingerprint().ends_with(first.text)) << sim.fingerprint() << " / " << first.text;

        EXPECT_EQ(runTest(model, &SettingsModel::trustPresentedFingerprint), TestState::succeeded("Connected to Sim."));
        EXPECT_EQ(store->camera(camera.id)->configuration.credentials.trustedHostFingerprint, first.text);
        EXPECT_EQ(engine->session(camera.id), nullptr);

        // A wrong password is the camera's refusal, shown as it words it.
        auto draft = model.draft();
        draft.password = "not-the-password";
        model.setDraft(draft);
        const auto refused = runTest(model, &SettingsModel::testConnection);
        EXPECT_EQ(refused.caseOf, TestState::Case::failed) << refused.text;
        EXPECT_FALSE(refused.text.empty());
    }
    engine->prepareForTermination();
    engine.reset();
    run([] { DZSDKLibrary::shutdown(); });
}

}  // namespace
}  // namespace tavo
