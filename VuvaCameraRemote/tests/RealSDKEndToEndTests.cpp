// The bridge against the real SDK core, our network plug-in and the simulated
// camera: scan, fingerprint, connect, list, pull, disconnect.
#include "VuvaCameraRemote/ConnectionBox.hpp"
#include "VuvaCameraRemote/DZSDKConnection.hpp"
#include "VuvaCameraRemote/DZSDKLibrary.hpp"
#include "VuvaCameraRemote/DZSDKLinkedFunctions.hpp"
#include "VuvaCameraRemote/VuvaCameraRemoteSource.hpp"
#include "VuvaCameraRemote/VuvaEventRelay.hpp"
#include "VuvaCameraRemote/VuvaSDKSupport.hpp"
#include "VuvaCameraRemote/VuvaSSDPBrowser.hpp"
#include "tools/camera-sim/tests/SimProcess.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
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

// Where the simulated camera lives: when this process may make network
// namespaces, a camera namespace joined to a host namespace by a veth pair
// (multicast works there, so the SDK's scan can find it); otherwise the
// loopback. This thread moves into the host namespace before any SDK thread
// exists, so every thread the SDK starts inherits it.
class CameraNetwork {
public:
    // Each test that runs at the same time as others takes its own names and
    // subnet: "pictavo-<tag>-host", "pictavo-<tag>-cam", 10.231.<subnet>.0/24.
    // The names also carry a tag of the build tree, so that the runs of two
    // checkouts on one machine keep to their own namespaces and links.
    explicit CameraNetwork(const std::string& testTag = "vb", int subnet = 9)
        : CameraNetwork(testTag + PICTAVO_NETNS_TAG, subnet, 0) {}

private:
    CameraNetwork(const std::string& tag, int subnet, int)
        : hostNamespace_("pictavo-" + tag + "-host"), cameraNamespace_("pictavo-" + tag + "-cam"),
          hostLink_("p" + tag + "-h"), cameraLink_("p" + tag + "-c"), prefix_("10.231." + std::to_string(subnet) + ".") {
        removeNamespaces();
        const std::string h = "ip -n " + hostNamespace_ + " ";
        const std::string c = "ip -n " + cameraNamespace_ + " ";
        const bool made = sh("ip netns add " + hostNamespace_) && sh("ip netns add " + cameraNamespace_) &&
                          sh("ip link add " + hostLink_ + " type veth peer name " + cameraLink_) &&
                          sh("ip link set " + hostLink_ + " netns " + hostNamespace_) &&
                          sh("ip link set " + cameraLink_ + " netns " + cameraNamespace_) &&
                          // The camera's interface carries the MAC address the camera announces.
                          sh(c + "link set " + cameraLink_ + " address 02:00:5e:10:00:01") &&
                          sh(h + "addr add " + prefix_ + "1/24 dev " + hostLink_) &&
                          sh(c + "addr add " + prefix_ + "2/24 dev " + cameraLink_) &&
                          sh(h + "link set " + hostLink_ + " up") && sh(c + "link set " + cameraLink_ + " up") &&
                          sh(h + "link set lo up") && sh(c + "link set lo up") &&
                          sh(h + "route add 224.0.0.0/4 dev " + hostLink_) &&
                          sh(c + "route add 224.0.0.0/4 dev " + cameraLink_);
        if (made) {
            original_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
            namespaces_ = original_ >= 0;
        }
        if (!namespaces_) {
            removeNamespaces();
            loopbackAddress_ = camsim::testing::freeLoopbackAddress(22, loopbackUnavailable_);
        }
    }

public:
    ~CameraNetwork() {
        if (original_ >= 0) {
            ::setns(original_, CLONE_NEWNET);
            ::close(original_);
        }
        if (namespaces_) removeNamespaces();
    }

    bool namespaces() const { return namespaces_; }
    // On the loopback: an address of its own with port 22 free, empty when
    // there is none (the simulated camera then cannot start and the test says why).
    std::string cameraAddress() const { return namespaces_ ? prefix_ + "2" : loopbackAddress_; }

    // Shapes what the camera sends to `rate` (a tc rate such as "1600kbit"):
    // netem where the kernel has it, else a token bucket.
    bool shapeCameraLink(const std::string& rate) const {
        const std::string qdisc = "ip netns exec " + cameraNamespace_ + " tc qdisc add dev " + cameraLink_ + " root ";
        return namespaces_ &&
               (sh(qdisc + "netem rate " + rate) || sh(qdisc + "tbf rate " + rate + " burst 16kb latency 400ms"));
    }

    // Runs `start` with this thread in the camera namespace (what it spawns stays there).
    template <class F>
    auto inCameraNamespace(F&& start) {
        if (namespaces_) enter(cameraNamespace_);
        auto result = start();
        if (namespaces_) enter(hostNamespace_);
        return result;
    }

private:
    static bool sh(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
    void removeNamespaces() const {
        sh("ip netns del " + hostNamespace_);
        sh("ip netns del " + cameraNamespace_);
    }
    static void enter(const std::string& name) {
        const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0);
        ::close(fd);
    }

    std::string hostNamespace_, cameraNamespace_, hostLink_, cameraLink_, prefix_;
    std::string loopbackAddress_, loopbackUnavailable_;
    int original_ = -1;
    bool namespaces_ = false;
};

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
    CameraNetwork network;
    const std::string address = network.cameraAddress();
    auto sim = network.inCameraNamespace([&] {
        return std::make_unique<camsim::testing::SimProcess>(
            std::vector<std::string>{"--state", (root / "sim").string(), "--address", address, "--ssh-port", "22",
                                     "--generate", "3", "--ssdp-multicast"},
            "secret-pass");
    });
    if (!sim->ready()) GTEST_SKIP() << "the simulated camera could not serve " << address << ":22: " << sim->readyLine();

    useLinkedSDK();
    std::optional<DZSDKError> error;
    ASSERT_TRUE(run([&] { return DZSDKLibrary::startReturningError(&error); })) << error->localizedDescription();
    EXPECT_EQ(run([] { return DZSDKLibrary::versionString(); }), "2.2.0");

    const auto cameras = run([&] { return DZSDKLibrary::enumerateCamerasReturningError(&error); });
    ASSERT_TRUE(cameras) << error->localizedDescription();
    ::testing::Test::RecordProperty("camerasFoundByTheScan", static_cast<int>(cameras->size()));
    // Without namespaces the scan's multicast does not reach the loopback; it must still succeed.
    if (network.namespaces()) {
        ASSERT_EQ(cameras->size(), 1u);
        EXPECT_EQ(cameras->front().model, "VCE-7M4");
        EXPECT_EQ(cameras->front().ipAddress, address);
        EXPECT_TRUE(cameras->front().sshRequired);

        // The quick browser finds the same camera without the SDK.
        const auto sightings = VuvaSSDPBrowser().browse(3s, {});
        ASSERT_EQ(sightings.size(), 1u);
        EXPECT_EQ(sightings[0].endpoint, CameraEndpoint::network(address));
        ASSERT_TRUE(sightings[0].identity);
        EXPECT_EQ(sightings[0].identity->vendor, "Vuva");
        EXPECT_EQ(sightings[0].identity->hardwareID,
                  HardwareIdentifier::macAddress(*MACAddress::parse("02:00:5E:10:00:01")));
    }

    auto relay = std::make_shared<VuvaEventRelay>();
    auto box = run([&]() -> std::shared_ptr<ConnectionBox> {
        auto connection = DZSDKConnection::make("VCE-7M4", address, std::string("02:00:5E:10:00:01"), true, &error);
        if (!connection) return nullptr;
        connection->setDelegate(relay);
        return std::make_shared<ConnectionBox>(connection);
    });
    ASSERT_TRUE(box) << error->localizedDescription();
    const auto connection = box->connection();

    const auto fingerprint = run([&] { return connection->fetchHostFingerprintReturningError(&error); });
    ASSERT_TRUE(fingerprint) << error->localizedDescription();
    EXPECT_EQ(VuvaCameraRemoteSource::normalizedFingerprint(*fingerprint),
              VuvaCameraRemoteSource::normalizedFingerprint(sim->fingerprint()));

    ASSERT_TRUE(run([&] {
        return connection->connectWithMode(DZSDKControlModeContentsTransfer, false, "admin", "secret-pass", *fingerprint,
                                           &error);
    })) << error->localizedDescription();
    const auto connected = awaitEvent(*relay, [](const VuvaEvent& e) {
        return e.getIf<VuvaEvent::Connected>() || e.getIf<VuvaEvent::Disconnected>() || e.getIf<VuvaEvent::Failed>();
    });
    ASSERT_TRUE(connected) << "no connected callback";
    if (const auto* failed = connected->getIf<VuvaEvent::Failed>()) FAIL() << "connect failed: " << failed->error.description();
    if (const auto* gone = connected->getIf<VuvaEvent::Disconnected>()) {
        FAIL() << "disconnected while connecting: " << (gone->error ? gone->error->description() : "orderly");
    }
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

    // The camera session over the same road.
    const auto configuration = [&](std::string trusted) {
        return CameraConfiguration{UUID::random(), "Sim", CameraSourceKind{"vuva.camera-remote-sdk"},
                                   CameraIdentity{"Vuva", "VCE-7M4",
                                                  HardwareIdentifier::macAddress(*MACAddress::parse("02:00:5E:10:00:01"))},
                                   CameraEndpoint::network(address),
                                   CameraCredentials{std::string("admin"), std::string("secret-pass"), trusted}};
    };
    {
        auto wrongKey = std::make_shared<VuvaCameraRemoteSource>(configuration("SHA256:not-the-camera"),
                                                                 VuvaCameraRemoteSource::Settings());
        try {
            wrongKey->connect(CameraEndpoint::network(address), {});
            ADD_FAILURE() << "a wrong trusted key was accepted";
        } catch (const CameraSourceError& e) {
            EXPECT_EQ(e.caseOf(), CameraSourceError::Case::hostFingerprintMismatch);
        }
        EXPECT_FALSE(wrongKey->holdsConnection());
    }
    {
        auto session = std::make_shared<VuvaCameraRemoteSource>(configuration(sim->fingerprint()),
                                                                VuvaCameraRemoteSource::Settings());
        session->connect(CameraEndpoint::network(address), {});
        EXPECT_EQ(session->connectionState(), ConnectionState::connected);
        const auto groups = session->assetGroups({});
        ASSERT_FALSE(groups.empty());
        std::int64_t counted = 0;
        for (const auto& group : groups) counted += group.estimatedAssetCount.value_or(0);
        EXPECT_EQ(counted, 3);
        auto stream = session->assets(groups.front(), AssetOrder::oldestFirst);
        const auto first = stream.next();
        ASSERT_TRUE(first);
        // The camera's clock reading rides along as listed; in this zone it
        // names the capture date.
        ASSERT_TRUE(first->cameraClock);
        EXPECT_EQ(Calendar::current().date(*first->cameraClock), first->captureDate);
        const auto file = session->download(*first, staging / "session", nullptr, {});
        EXPECT_EQ(VuvaCameraRemoteSource::fileSize(file), first->byteCount);
        const auto status = session->status({});
        EXPECT_TRUE(status.battery.has_value());
        session->disconnect();
        EXPECT_EQ(session->connectionState(), ConnectionState::disconnected);
        EXPECT_FALSE(session->holdsConnection());
    }
    run([] { DZSDKLibrary::shutdown(); });
}

// A link shaped to 200 KB/s, pieces that each take longer than the stall
// limit to arrive: the staging file grows only once per piece, but the bytes
// the core sees arriving keep the pull alive until the file is complete.
TEST(RealSDKEndToEnd, SlowLinkPullOutlastsTheStallLimitWhileBytesArrive) {
    const auto root = camsim::testing::freshDir("vuva-slow-link");
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    std::filesystem::create_directories(root / "config");

    CameraNetwork network("sl", 11);
    if (!network.namespaces()) GTEST_SKIP() << "a shaped link needs a private network namespace pair (root)";
    if (!network.shapeCameraLink("1600kbit")) GTEST_SKIP() << "tc cannot shape the camera's link here";
    constexpr std::int64_t kFileBytes = 4 * 1024 * 1024;  // four 1 MiB pieces
    const std::string address = network.cameraAddress();
    auto sim = network.inCameraNamespace([&] {
        return std::make_unique<camsim::testing::SimProcess>(
            std::vector<std::string>{"--state", (root / "sim").string(), "--address", address, "--ssh-port", "22",
                                     "--generate", "1", "--file-size", std::to_string(kFileBytes)},
            "secret-pass");
    });
    if (!sim->ready()) GTEST_SKIP() << "the simulated camera could not serve " << address << ":22: " << sim->readyLine();

    DZSDKLibrary::setFunctions(DZSDKLinkedFunctions());
    std::optional<DZSDKError> error;
    ASSERT_TRUE(run([&] { return DZSDKLibrary::startReturningError(&error); })) << error->localizedDescription();
    {
        VuvaCameraRemoteSource::Settings settings;
        settings.partialBufferMegabytes = 1;          // a piece takes about 5 s at 200 KB/s
        settings.stallLimit = Seconds(2);             // far less than one piece
        const CameraConfiguration configuration{
            UUID::random(), "Slow", CameraSourceKind{"vuva.camera-remote-sdk"},
            CameraIdentity{"Vuva", "VCE-7M4", HardwareIdentifier::macAddress(*MACAddress::parse("02:00:5E:10:00:01"))},
            CameraEndpoint::network(address),
            CameraCredentials{std::string("admin"), std::string("secret-pass"), sim->fingerprint()}};
        auto session = std::make_shared<VuvaCameraRemoteSource>(configuration, settings);
        session->connect(CameraEndpoint::network(address), {});
        const auto groups = session->assetGroups({});
        ASSERT_FALSE(groups.empty());
        auto stream = session->assets(groups.front(), AssetOrder::oldestFirst);
        const auto item = stream.next();
        ASSERT_TRUE(item);
        ASSERT_EQ(item->byteCount, kFileBytes);

        const auto start = std::chrono::steady_clock::now();
        const auto file = session->download(*item, root / "staging", nullptr, {});
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(VuvaCameraRemoteSource::fileSize(file), kFileBytes);
        std::printf("slow link: %lld bytes at 1600 kbit/s pulled in %.3f s (stall limit %.0f s)\n",
                    static_cast<long long>(kFileBytes), seconds, settings.stallLimit.count());
        ::testing::Test::RecordProperty("slowLinkPullSeconds", std::to_string(seconds));
        // The shaped link cannot carry 4 MiB in less than about 20 s, so the
        // pull really outlasted the stall limit many times over.
        EXPECT_GT(seconds, 10.0);
        EXPECT_LT(seconds, 240.0);
        session->disconnect();
    }
    run([] { DZSDKLibrary::shutdown(); });
}

}  // namespace
}  // namespace tavo
