// Through the SDK core's exported functions with this plug-in in the bundle
// folder next to the test program: the camera search over SSDP and the
// host-key fingerprint, against the simulated camera.

#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "plugins/ptp-ip/tests/SimulatedCamera.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

using ptpip::plugin::testing::SimulatedCamera;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kLoopback = 0x0100007F;
constexpr std::uint32_t kModelCodeOfSimulatedCamera = 7; // VCE-7M4
const std::uint8_t kSimulatedMac[6] = {0x02, 0x00, 0x5E, 0x10, 0x00, 0x01};

class CoreDiscovery : public ::testing::Test {
protected:
    // Each test gets a fresh temporary root holding the configuration folder, the simulated
    // camera's state and a card folder with one dated subfolder, so no state carries over between
    // tests.
    void SetUp() override {
        char pattern[] = "/tmp/ptpip-core-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, which is why pattern is a writable array.
        root_ = ::mkdtemp(pattern);
        // The core keeps its preference file under the configuration folder.
        ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        fs::create_directories(root_ / "card" / "2024-05-01");
        camera_ = std::make_unique<SimulatedCamera>(VUVA_CAMERA_SIM_PATH, root_ / "state",
                                                    std::vector<std::string>{"--card", (root_ / "card").string()});
        ASSERT_TRUE(camera_->ready());
        ::setenv("DODIZ_PTPIP_SSDP_TARGET", ("127.0.0.1:" + std::to_string(camera_->ssdpPort())).c_str(), 1);
        ASSERT_TRUE(DZSDK::Init(0));
    }
    // Release runs before the camera is stopped and before the folders are removed.
    void TearDown() override {
        DZSDK::Release();
        ::unsetenv("DODIZ_PTPIP_SSDP_TARGET");
        camera_.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::string fingerprintOf(DZSDK::IDzCameraObjectInfo* info) {
        char buffer[128] = {};
        std::uint32_t size = 0;
        // The result is the first size bytes of buffer, not the text up to a terminator.
        EXPECT_EQ(DZSDK::GetFingerprint(info, buffer, &size), 0u);
        return std::string(buffer, size);
    }

    fs::path root_;
    std::unique_ptr<SimulatedCamera> camera_;
};

} // namespace

TEST_F(CoreDiscovery, FindsTheCameraAndReadsItsHostKey) {
    DZSDK::IDzEnumCameraObjectInfo* list = nullptr;
    ASSERT_EQ(DZSDK::EnumCameraObjects(&list, 1), 0u);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 1u);
    DZSDK::IDzCameraObjectInfo* info = list->GetCameraObjectInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetModel(), "VCE-7M4");
    EXPECT_STREQ(info->GetConnectionTypeName(), "IP");
    EXPECT_STREQ(info->GetAdaptorName(), "dodIz_PTP_IP");
    EXPECT_STREQ(info->GetIPAddressChar(), "127.0.0.1");
    EXPECT_STREQ(info->GetMACAddressChar(), "02:00:5E:10:00:01");
    EXPECT_EQ(info->GetSSHsupport(), 1u);
    EXPECT_EQ(info->GetUsbPid(), 0);

    // Destination port 0 is the SSH port, so the fingerprint is read from the simulated camera's
    // SSH server.
    info->SetDestinationPortNumber(0, camera_->sshPort());
    EXPECT_EQ(fingerprintOf(info), camera_->fingerprint());
    list->Release();
}

TEST_F(CoreDiscovery, ReadsTheHostKeyOfARegisteredCamera) {
    DZSDK::IDzCameraObjectInfo* info = nullptr;
    // Builds a record directly from model code, address and MAC, with no search.
    ASSERT_EQ(DZSDK::CreateCameraObjectInfoEthernetConnection(&info, kModelCodeOfSimulatedCamera, kLoopback,
                                                              kSimulatedMac, 1),
              0u);
    info->SetDestinationPortNumber(0, camera_->sshPort());
    EXPECT_EQ(fingerprintOf(info), camera_->fingerprint());

    // Once the camera is killed the same record gives Connect_SSH_ServerConnectFailed, the code
    // SshLink::connect answers when it cannot reach the server.
    camera_->kill();
    char buffer[128] = {};
    std::uint32_t size = 0;
    EXPECT_EQ(DZSDK::GetFingerprint(info, buffer, &size), DZSDK::DzErrorCode::Connect_SSH_ServerConnectFailed);
    info->Release();
}
