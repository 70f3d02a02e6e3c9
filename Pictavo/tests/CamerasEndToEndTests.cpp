// The Cameras pane and the add-camera sheet against the simulated camera,
// through the real SDK core and our network plug-in: a camera met for the
// first time presents its host key, the user trusts it, the test connects; a
// camera found by a scan is listed once and connects as found.
#include "tests/support/LogCapture.hpp"

#include "ImportPipeline/InMemoryImportLedger.hpp"
#include "ImportPipeline/StagingArea.hpp"
#include "NetworkDiscovery/SSDPClient.hpp"
#include "Pictavo/Models/SettingsModel.hpp"
#include "Pictavo/Views/AddCameraSheet.hpp"
#include "Pictavo/Views/SettingsView.hpp"
#include "Pictavo/tests/support/AppTestSupport.hpp"
#include "TavoCore/CameraLocator.hpp"
#include "TavoService/CameraStore.hpp"
#include "TavoService/InMemoryCredentialStore.hpp"
#include "TavoService/SyncEngine.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/DZSDKLinkedFunctions.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteProvider.hpp"
#include "VuvaCameraRemote/VuvaSDKBrowser.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "VuvaCameraRemote/VuvaSSDPBrowser.hpp"
#include "tests/support/FakeDestinationProvider.hpp"
#include "tests/support/FakeImportDestination.hpp"
#include "tools/camera-sim/testing/SimulatorProcess.hpp"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <cstdlib>

namespace tavo {
namespace {

namespace fs = std::filesystem;
using TestState = SettingsModel::TestState;

constexpr const char* kPassword = "secret-pass";

// The simulated camera is where its configuration says.
class LastKnownLocator final : public CameraLocator {
public:
    std::optional<CameraEndpoint> locate(const MACAddress&, const std::optional<CameraEndpoint>& lastKnown,
                                         std::stop_token) override {
        return lastKnown;
    }
};

// The vendor's provider as the program has it, except that its SSDP search
// goes straight to the simulated camera's responder instead of the multicast
// group (the test's namespace has only loopback). The SDK's own scan is
// pointed there through the plug-in's search target.
class SimulatorScanProvider final : public CameraSourceProvider {
public:
    explicit SimulatorScanProvider(SSDPDestination responder) : responder_(std::move(responder)) {}

    CameraSourceKind kind() const override { return real_.kind(); }
    std::string displayName() const override { return real_.displayName(); }
    std::string vendor() const override { return real_.vendor(); }
    std::vector<std::string> supportedModels() const override { return real_.supportedModels(); }
    std::vector<std::shared_ptr<CameraBrowser>> browsers() const override {
        auto network = VuvaSSDPBrowser::Network::system();
        network.search = [responder = responder_](const std::string& target, int mx, Seconds timeout) {
            return SSDPClient::search(target, mx, timeout, nullptr, responder);
        };
        return {std::make_shared<VuvaSSDPBrowser>(network), std::make_shared<VuvaSDKBrowser>()};
    }
    std::shared_ptr<CameraSource> makeSource(const CameraConfiguration& configuration) override {
        return real_.makeSource(configuration);
    }
    std::string displayName(const std::string& forModel) const override { return real_.displayName(forModel); }
    void releaseResources() override { real_.releaseResources(); }

private:
    SSDPDestination responder_;
    VuvaCameraRemoteProvider real_;
};

TestState runTest(SettingsModel& model, void (SettingsModel::*operation)(std::function<void()>)) {
    bool done = false;
    (model.*operation)([&] { done = true; });
    EXPECT_TRUE(testing::processEventsUntil([&] { return done; }, std::chrono::seconds(120)));
    return model.testState();
}

template <class W = QWidget>
W* child(QWidget& parent, const char* name) {
    auto* found = parent.findChild<W*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// One simulated camera on port 22 of a loopback address of its own, and an
// engine over the real vendor provider (or `provider`) and an in-memory store.
class CamerasRoad : public ::testing::Test {
protected:
    void startCamera(std::vector<std::string> extra = {}) {
        root_ = camsim::testing::freshDir("cameras-pane-road");
        // The core reaches a camera on port 22: a loopback address of our own where it is free.
        std::string unavailable;
        address_ = camsim::testing::freeLoopbackAddress(22, unavailable);
        if (address_.empty()) GTEST_SKIP() << unavailable;
        std::vector<std::string> args = {"--state", (root_ / "sim").string(), "--address", address_, "--ssh-port", "22",
                                         "--generate", "2"};
        args.insert(args.end(), extra.begin(), extra.end());
        sim_ = std::make_unique<camsim::testing::SimulatorProcess>(VUVA_CAMERA_SIM_PATH, args, kPassword);
        if (!sim_->ready()) GTEST_SKIP() << "the simulated camera could not serve " << address_ << ":22: " << sim_->readyLine();
        useLinkedSDK();
    }

    void makeEngine(std::shared_ptr<CameraSourceProvider> provider) {
        store_ = std::make_shared<CameraStore>(std::nullopt, std::make_shared<InMemoryCredentialStore>());
        auto memory = std::make_shared<InMemoryImportLedger>();
        auto destinations = std::make_shared<testing::FakeDestinationProvider>(
            ImportDestinationKind{"test.destination"}, "Test Destinations", DestinationSetup::none,
            std::make_shared<testing::FakeImportDestination>());
        engine_ = std::make_unique<SyncEngine>(
            store_, memory, memory, StagingArea(root_ / "Staging"), CameraSourceRegistry({std::move(provider)}),
            ImportDestinationRegistry({destinations}), std::make_shared<DestinationStore>(std::nullopt),
            DestinationConfiguration{ImportDestinationKind{"test.destination"}, "Test", DestinationLocation::builtIn(), {}},
            std::make_shared<LastKnownLocator>(), PresencePolicy{});
    }

    CameraConfiguration addCamera(std::optional<std::string> fingerprint) {
        const auto camera = VuvaCameraRemoteProvider::makeConfiguration(
            std::string("Sim"), "VCE-7M4", *MACAddress::parse("02:00:5E:10:00:47"), address_,
            CameraCredentials{std::string("admin"), std::string(kPassword), std::move(fingerprint)});
        store_->add(ConfiguredCamera{camera, SyncSettings{}, Date{}});
        return camera;
    }

    void TearDown() override {
        if (engine_) {
            engine_->prepareForTermination();
            engine_.reset();
            run([] { DZSDKLibrary::shutdown(); });
        }
    }

    testing::LogCapture logs_;
    fs::path root_;
    std::string address_;
    std::unique_ptr<camsim::testing::SimulatorProcess> sim_;
    std::shared_ptr<CameraStore> store_;
    std::unique_ptr<SyncEngine> engine_;
};

// The Settings window on its Cameras pane, as the user opens it.
std::unique_ptr<SettingsView> openCamerasPane(SettingsModel& model, ViewEnvironment& env) {
    env.settings = &model;
    auto window = std::make_unique<SettingsView>(env);
    window->setSection(SettingsModel::Pane::cameras);
    window->show();
    testing::drainEvents();
    return window;
}

TEST_F(CamerasRoad, FirstTestOffersTheCamerasKeyAndTrustingItConnects) {
    startCamera();
    if (IsSkipped()) return;
    makeEngine(std::make_shared<VuvaCameraRemoteProvider>());
    const auto camera = addCamera(std::nullopt);

    SettingsModel model(*engine_);
    engine_->setEnabled(true);
    const auto first = runTest(model, &SettingsModel::testConnection);
    ASSERT_EQ(first.caseOf, TestState::Case::untrusted) << first.text;
    ASSERT_FALSE(first.text.empty());
    EXPECT_TRUE(sim_->fingerprint().ends_with(first.text)) << sim_->fingerprint() << " / " << first.text;

    EXPECT_EQ(runTest(model, &SettingsModel::trustPresentedFingerprint), TestState::succeeded("Connected to Sim."));
    EXPECT_EQ(engine_->session(camera.id), nullptr);

    // A wrong password is the camera's refusal, shown as it words it.
    auto draft = model.draft();
    draft.password = "not-the-password";
    model.setDraft(draft);
    const auto refused = runTest(model, &SettingsModel::testConnection);
    EXPECT_EQ(refused.caseOf, TestState::Case::failed) << refused.text;
    EXPECT_FALSE(refused.text.empty());
}

// A trusted key has one form wherever it is kept or shown: the one the camera
// prints ("SHA256:" and the digest), whether the user trusted it in the app or
// a profile was made with it; a file that holds the bare digest still connects.
TEST_F(CamerasRoad, ATrustedKeyIsKeptAndShownAsTheCameraPrintsIt) {
    startCamera();
    if (IsSkipped()) return;
    makeEngine(std::make_shared<VuvaCameraRemoteProvider>());
    const auto trustedInApp = addCamera(std::nullopt);
    const std::string printed = sim_->fingerprint();
    ASSERT_TRUE(printed.starts_with("SHA256:")) << printed;

    ViewEnvironment env;
    double sizeAfterTrust = 0;
    {
        SettingsModel model(*engine_);
        engine_->setEnabled(true);
        auto window = openCamerasPane(model, env);
        QTest::mouseClick(child<QPushButton>(*window, "testButton"), Qt::LeftButton);
        ASSERT_TRUE(testing::processEventsUntil([&] { return child<QWidget>(*window, "trustBlock")->isVisibleTo(window.get()); },
                                                std::chrono::seconds(120)));
        EXPECT_EQ(child<QLabel>(*window, "presentedFingerprint")->text().toStdString(), printed);
        QTest::mouseClick(child<QPushButton>(*window, "trustButton"), Qt::LeftButton);
        ASSERT_TRUE(testing::processEventsUntil(
            [&] {
                const auto state = model.testState().caseOf;
                return state == TestState::Case::succeeded || state == TestState::Case::failed;
            },
            std::chrono::seconds(120)));
        ASSERT_EQ(model.testState().text, "Connected to Sim.");
        EXPECT_EQ(store_->camera(trustedInApp.id)->configuration.credentials.trustedHostFingerprint, printed);
        auto* field = child<QLineEdit>(*window, "fingerprintField");
        EXPECT_EQ(field->text().toStdString(), printed);
        sizeAfterTrust = field->font().pointSizeF();
        testing::saveScreenshot(*window, "cameras-road-fingerprint-after-trust");
    }

    // Reopened, the pane shows the same text in the same size.
    {
        SettingsModel model(*engine_);
        auto window = openCamerasPane(model, env);
        auto* field = child<QLineEdit>(*window, "fingerprintField");
        EXPECT_EQ(field->text().toStdString(), printed);
        EXPECT_EQ(field->font().pointSizeF(), sizeAfterTrust);
        testing::saveScreenshot(*window, "cameras-road-fingerprint-reopened");
    }

    // A camera file from before holds the digest alone: shown labelled, it connects.
    store_->remove(trustedInApp.id);
    const auto bare = addCamera(printed.substr(std::string_view("SHA256:").size()));
    SettingsModel model(*engine_);
    // The store's news of the change reaches the model before the test runs.
    ASSERT_TRUE(testing::processEventsUntil([&] {
        return model.cameras().size() == 1 && model.selectedCamera() && model.selectedCamera()->id() == bare.id;
    }));
    testing::drainEvents();
    EXPECT_EQ(model.draft().fingerprint, printed);
    EXPECT_EQ(runTest(model, &SettingsModel::testConnection), TestState::succeeded("Connected to Sim."));
    EXPECT_EQ(engine_->session(bare.id), nullptr);
}

// "Use" on a camera that a scan found: listed once by both browsers, the form
// takes its model code, and the camera added from it connects.
TEST_F(CamerasRoad, ACameraFoundByADeepScanIsListedOnceAndConnectsAsFound) {
    startCamera({"--name", "Studio Camera", "--model", "VCE-7M4", "--mac", "02:00:5E:10:00:48", "--ssdp-port", "0",
                 "--http-port", "0"});
    if (IsSkipped()) return;
    const SSDPDestination responder{address_, sim_->port("ssdp")};
    ASSERT_NE(responder.port, 0) << sim_->readyLine();
    const std::string target = address_ + ":" + std::to_string(responder.port);
    ::setenv("DODIZ_PTPIP_SSDP_TARGET", target.c_str(), 1);
    makeEngine(std::make_shared<SimulatorScanProvider>(responder));

    SettingsModel model(*engine_);
    engine_->setEnabled(true);
    model.setIsAddPresented(true);
    AddCameraSheet sheet(model, nullptr);
    sheet.show();
    ASSERT_TRUE(testing::processEventsUntil([&] { return !model.isScanning() && model.scanMessage() == std::nullopt; },
                                            std::chrono::seconds(120)))
        << model.scanMessage().value_or("") << model.addError().value_or("");
    QTest::mouseClick(child<QPushButton>(sheet, "deepScanButton"), Qt::LeftButton);
    ASSERT_TRUE(model.isScanning());
    ASSERT_TRUE(testing::processEventsUntil([&] { return !model.isScanning(); }, std::chrono::seconds(180)));
    ::unsetenv("DODIZ_PTPIP_SSDP_TARGET");
    EXPECT_EQ(model.addError(), std::nullopt) << *model.addError();
    EXPECT_TRUE(logs_.contains("settings", "INFO", "Vuva cameras on this network found 1 camera(s): VCE-7M4 at " + address_))
        << logs_.dump("settings");
    EXPECT_TRUE(logs_.contains("settings", "INFO", "Vuva Ziroro Raruze ZUD network scan found 1 camera(s): VCE-7M4 at " + address_))
        << logs_.dump("settings");

    auto* list = child<QListWidget>(sheet, "resultsList");
    ASSERT_EQ(model.discovered().size(), 1u);
    ASSERT_EQ(list->count(), 1);
    auto* row = list->itemWidget(list->item(0));
    EXPECT_EQ(row->findChild<QLabel*>("resultName")->text(), QString::fromUtf8("Vuva \u03A97 IV"));
    EXPECT_EQ(row->findChild<QLabel*>("resultAddress")->text(),
              QString::fromUtf8("02:00:5E:10:00:48 \u00B7 ") + QString::fromStdString(address_));
    testing::saveScreenshot(sheet, "cameras-road-deep-scan-results");

    QTest::mouseClick(row->findChild<QPushButton*>("useButton"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(sheet, "addModelField")->text(), "VCE-7M4");
    EXPECT_EQ(child<QLineEdit>(sheet, "addMacField")->text(), "02:00:5E:10:00:48");
    EXPECT_EQ(child<QLineEdit>(sheet, "addIpField")->text().toStdString(), address_);
    QTest::keyClicks(child<QLineEdit>(sheet, "addUsernameField"), "admin");
    QTest::keyClicks(child<QLineEdit>(sheet, "addPasswordField"), kPassword);
    testing::saveScreenshot(sheet, "cameras-road-deep-scan-used");
    QTest::mouseClick(child<QPushButton>(sheet, "addButton"), Qt::LeftButton);
    ASSERT_TRUE(testing::processEventsUntil([&] { return !model.isAddPresented(); })) << model.addError().value_or("");
    ASSERT_TRUE(testing::processEventsUntil([&] { return model.cameras().size() == 1; }));
    testing::drainEvents();
    EXPECT_EQ(model.draft().model, "VCE-7M4");

    const auto first = runTest(model, &SettingsModel::testConnection);
    ASSERT_EQ(first.caseOf, TestState::Case::untrusted) << first.text;
    EXPECT_EQ(runTest(model, &SettingsModel::trustPresentedFingerprint),
              TestState::succeeded("Connected to Vuva \u03A97 IV."));
}

}  // namespace
}  // namespace tavo
