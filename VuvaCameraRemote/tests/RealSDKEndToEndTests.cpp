// The bridge against the real SDK core, our network plug-in and the simulated
// camera: scan, fingerprint, connect, list, pull, disconnect.
#include "VuvaCameraRemote/ConnectionBox.hpp"
#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/DZSDKLinkedFunctions.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSource.hpp"
#include "VuvaCameraRemote/VuvaEventRelay.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "tools/camera-sim/tests/SimProcess.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

namespace tavo {
namespace {

using namespace std::chrono_literals;

// The next event that `wanted` accepts, skipping others; none after `limit`.
std::optional<VuvaEvent> awaitEvent(VuvaEventRelay& relay, const std::function<bool(const VuvaEvent&)>& wanted,
                                    std::chrono::seconds limit = 60s) {
    std::stop_source giveUp;
    std::jthread watchdog([&giveUp, limit](std::stop_token finished) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, finished, limit, [] { return false; }) && !finished.stop_requested()) {
            giveUp.request_stop();
        }
    });
    while (auto event = relay.stream().next(giveUp.get_token())) {
        if (wanted(*event)) return event;
    }
    return std::nullopt;
}

template <class C>
std::function<bool(const VuvaEvent&)> is() {
    return [](const VuvaEvent& e) { return e.getIf<C>() != nullptr; };
}

TEST(RealSDKEndToEnd, ScanFingerprintConnectListPullDisconnect) {
    const auto root = camsim::testing::freshDir("vuva-bridge-e2e");
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    std::filesystem::create_directories(root / "config");
    const auto staging = root / "staging";
    std::filesystem::create_directories(staging);

    // The core reaches a camera's SSH service on port 22.
    camsim::testing::SimProcess sim({"--state", (root / "sim").string(), "--address", "127.0.0.2", "--ssh-port", "22",
                                     "--generate", "3", "--ssdp-multicast"},
                                    "secret-pass");
    if (!sim.ready()) GTEST_SKIP() << "the simulated camera could not serve 127.0.0.2:22: " << sim.readyLine();

    DZSDKLibrary::setFunctions(DZSDKLinkedFunctions());
    std::optional<DZSDKError> error;
    ASSERT_TRUE(run([&] { return DZSDKLibrary::startReturningError(&error); })) << error->localizedDescription();
    EXPECT_EQ(run([] { return DZSDKLibrary::versionString(); }), "2.2.0");

    const auto cameras = run([&] { return DZSDKLibrary::enumerateCamerasReturningError(&error); });
    ASSERT_TRUE(cameras) << error->localizedDescription();
    // Multicast may not reach the loopback here; the scan itself must succeed.
    for (const auto& camera : *cameras) {
        if (camera.ipAddress == "127.0.0.2") {
            EXPECT_EQ(camera.model, "VCE-7M4");
        }
    }
    ::testing::Test::RecordProperty("camerasFoundByTheScan", static_cast<int>(cameras->size()));

    auto relay = std::make_shared<VuvaEventRelay>();
    auto box = run([&]() -> std::shared_ptr<ConnectionBox> {
        auto connection = DZSDKConnection::make("VCE-7M4", "127.0.0.2", std::string("02:00:5E:10:00:01"), true, &error);
        if (!connection) return nullptr;
        connection->setDelegate(relay);
        return std::make_shared<ConnectionBox>(connection);
    });
    ASSERT_TRUE(box) << error->localizedDescription();
    const auto connection = box->connection();

    const auto fingerprint = run([&] { return connection->fetchHostFingerprintReturningError(&error); });
    ASSERT_TRUE(fingerprint) << error->localizedDescription();
    EXPECT_EQ(VuvaCameraRemoteSource::normalizedFingerprint(*fingerprint),
              VuvaCameraRemoteSource::normalizedFingerprint(sim.fingerprint()));

    ASSERT_TRUE(run([&] {
        return connection->connectWithMode(DZSDKControlModeContentsTransfer, false, "admin", "secret-pass", *fingerprint,
                                           &error);
    })) << error->localizedDescription();
    const auto connected = awaitEvent(*relay, [](const VuvaEvent& e) {
        return e.getIf<VuvaEvent::Connected>() || e.getIf<VuvaEvent::Disconnected>() || e.getIf<VuvaEvent::Failed>();
    });
    ASSERT_TRUE(connected && connected->getIf<VuvaEvent::Connected>()) << "no connected callback";
    EXPECT_TRUE(connection->isConnected());

    bool transferOn = false;
    for (int attempt = 0; attempt < 100 && !transferOn; ++attempt) {
        transferOn = run([&] { return connection->readContentsTransferEnabledReturningError(nullptr); }).value_or(false);
        if (!transferOn) std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(transferOn);
    EXPECT_TRUE(run([&] { return connection->setPartialTransferBufferMegabytes(16, &error); }));

    const auto folders = run([&] { return connection->dateFoldersReturningError(&error); });
    ASSERT_TRUE(folders && !folders->empty());
    const auto handles = run([&] { return connection->contentHandlesInFolder(folders->front().handle, &error); });
    ASSERT_TRUE(handles && !handles->empty());
    const auto content = run([&] { return connection->contentDetailsForHandle(handles->front(), &error); });
    ASSERT_TRUE(content) << error->localizedDescription();
    EXPECT_FALSE(content->fileName.empty());

    ASSERT_TRUE(run([&] {
        return connection->pullOriginalContentWithHandle(content->handle, staging, content->fileName, &error);
    })) << error->localizedDescription();
    const auto finished = awaitEvent(*relay, [](const VuvaEvent& e) {
        return e.getIf<VuvaEvent::TransferFinished>() || e.getIf<VuvaEvent::TransferFailed>() ||
               e.getIf<VuvaEvent::Disconnected>();
    });
    ASSERT_TRUE(finished);
    const auto* done = finished->getIf<VuvaEvent::TransferFinished>();
    ASSERT_NE(done, nullptr);
    const auto saved = VuvaCameraRemoteSource::acceptedSavedPath(done->path, staging);
    ASSERT_TRUE(saved);
    EXPECT_EQ(VuvaCameraRemoteSource::fileSize(*saved), static_cast<std::int64_t>(content->byteCount));

    run([&] { connection->disconnect(); });
    ASSERT_TRUE(awaitEvent(*relay, is<VuvaEvent::Disconnected>()));
    EXPECT_FALSE(connection->isConnected());

    box.reset();
    run([] { DZSDKLibrary::shutdown(); });
}

}  // namespace
}  // namespace tavo
