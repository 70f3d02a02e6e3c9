/*
 * Tests the device manager's session bookkeeping without a real camera. SetUp installs two test
 * plug-ins and a session factory whose sessions always report connected, so ConnectDevice succeeds
 * from a descriptor alone. The tests connect through the connect helper, using descriptors built
 * by network. They check the per-kind connection limit, the handling of unknown and zero handles,
 * identifier comparison in the status check, and how the port offset counter wraps.
 */
#include <gtest/gtest.h>

#include <memory>

#include "camera-sdk/core/LjSDKDeviceManager.hpp"
#include "camera-sdk/core/tests/SilentCallback.hpp"
#include "camera-sdk/core/tests/TestSupport.hpp"

namespace {

using namespace DZSDK;

// Reports connected unconditionally, so every session the manager makes through the factory counts
// toward the connected-session numbers.
class ConnectedSession final : public LjSDKDevice {
 public:
  using LjSDKDevice::LjSDKDevice;
  bool IsConnect() const override { return true; }
};

std::shared_ptr<LjSDKDevice> makeConnected(LjSDKDeviceSetup setup) {
  return std::make_shared<ConnectedSession>(std::move(setup));
}

using dzsdk_test::SilentCallback;

class DeviceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bundle_.add(PLUGIN_PATH_DODIZTESTIP, "dodIzA_ip.so");
    bundle_.add(PLUGIN_PATH_DODIZTESTUSB, "dodIzB_usb.so");
    manager_ = std::make_unique<LjSDKDeviceManager>(std::make_shared<LjSDKAdaptorManager>());
    // The factory is set through a static call, so it stays installed for other tests unless
    // TearDown clears it.
    LjSDKDeviceManager::SetSessionFactory(&makeConnected);
  }
  void TearDown() override {
    manager_.reset();
    LjSDKDeviceManager::SetSessionFactory(nullptr);
  }

  // Only the last MAC byte varies. Different bytes therefore give different cameras, and equal
  // bytes describe the same one, which the status test relies on.
  std::shared_ptr<DzCameraObjectInfo> network(std::uint8_t lastMacByte) {
    const std::uint8_t mac[6] = {0x02, 0, 0, 0, 0, lastMacByte};
    std::unique_ptr<std::uint8_t[]> id;
    // Fills id with the identifier bytes; the returned value is passed on as the descriptor's
    // identifier size.
    const std::uint32_t size = LjSDKDeviceManager::CreateCameraObjectInfo_Ether(id, "VCE-7M4", mac, 0x0100000A, 7, 0);
    return std::make_shared<DzCameraObjectInfo>("VCE-7M4", "VCE-7M4", 0, 2, size, id.get(), "IP", "dodIz_PTP_IP",
                                                "Necessary", 0);
  }

  DzError connect(const std::shared_ptr<DzCameraObjectInfo>& descriptor, DzDeviceHandle& handle) {
    return manager_->ConnectDevice(descriptor, &callback_, &handle, nullptr, 0, 0, nullptr, nullptr, nullptr, 0,
                                   nullptr);
  }

  dzsdk_test::ScopedConfigHome home_;
  dzsdk_test::PluginBundle bundle_;
  std::unique_ptr<LjSDKDeviceManager> manager_;
  SilentCallback callback_;
};

TEST_F(DeviceManagerTest, ConnectedNetworkSessionsAreLimitedPerKind) {
  // One connection per loop index; the index is the last MAC byte, so each descriptor is a new
  // camera.
  for (int i = 0; i < LjSDKDeviceManager::kMaxConnectedSessions; ++i) {
    DzDeviceHandle handle = 0;
    ASSERT_EQ(connect(network(static_cast<std::uint8_t>(i)), handle), DzErrorCode::None) << i;
  }
  EXPECT_EQ(manager_->GetConnectedDeviceCount(VoDederorType_Network), 127);
  DzDeviceHandle handle = 0;
  // One more network connection is refused with a warning rather than an error, and the handle is
  // left at 0.
  EXPECT_EQ(connect(network(200), handle), DzWarningCode::Connect_OverLimitOfDevice);
  EXPECT_EQ(handle, 0);

  // The 26-byte serial array holds SERIAL followed by zeros, all of it passed as the identifier.
  const std::uint8_t serial[26] = "SERIAL";
  auto usb = std::make_shared<DzCameraObjectInfo>("VCE-7M4", "VCE-7M4", 0x0DA7, 0, 26, serial, "USB",
                                                  "dodIz_PTP_USB", "", 0);
  EXPECT_EQ(connect(usb, handle), DzErrorCode::None) << "USB sessions are counted apart";
}

TEST_F(DeviceManagerTest, UnknownHandlesChangeNothing) {
  DzDeviceHandle handle = 0;
  ASSERT_EQ(connect(network(1), handle), DzErrorCode::None);
  // A nonzero handle that names no session is a no-op returning None, and the real session stays
  // valid.
  EXPECT_EQ(manager_->DisconnectDevice(handle + 1), DzErrorCode::None);
  EXPECT_EQ(manager_->Finalize(handle + 1), DzErrorCode::None);
  EXPECT_TRUE(manager_->IsValidHandle(handle));
  // Handle 0 is rejected with Generic_Unknown instead.
  EXPECT_EQ(manager_->DisconnectDevice(0), DzErrorCode::Generic_Unknown);
  EXPECT_EQ(manager_->Finalize(0), DzErrorCode::Generic_Unknown);
  EXPECT_FALSE(manager_->IsValidHandle(0));

  // A session found for a call stays alive even when released meanwhile.
  std::shared_ptr<LjSDKDevice> held = manager_->FindSession(handle);
  EXPECT_EQ(manager_->Finalize(handle), DzErrorCode::None);
  EXPECT_FALSE(manager_->IsValidHandle(handle));
  EXPECT_EQ(held->GetHandle(), handle);
}

TEST_F(DeviceManagerTest, ConnectionStatusComparesIdentifiers) {
  DzDeviceHandle handle = 0;
  auto camera = network(1);
  ASSERT_EQ(connect(camera, handle), DzErrorCode::None);
  // 0 for a descriptor whose identifier matches a connected session (same MAC byte), 1 for one
  // that matches none.
  EXPECT_EQ(manager_->CheckDeviceConnectionStatus(*network(1)), 0U);
  EXPECT_EQ(manager_->CheckDeviceConnectionStatus(*network(2)), 1U);
}

TEST_F(DeviceManagerTest, PortOffsetCounterWrapsBelow256) {
  // Get hands out the current offset and then advances it: 0, then 1.
  EXPECT_EQ(manager_->GetDestinationSocketPortOffset(), 0);
  EXPECT_EQ(manager_->GetDestinationSocketPortOffset(), 1);
  // Feedback sets the counter to one past the given value and returns it: 254 gives 255, which the
  // next Get hands out.
  EXPECT_EQ(manager_->FeedbackDestinationSocketPortOffset(254), 255);
  EXPECT_EQ(manager_->GetDestinationSocketPortOffset(), 255);
  // After 255 the counter wraps to 0 instead of reaching 256.
  EXPECT_EQ(manager_->GetDestinationSocketPortOffset(), 0) << "the counter went back to 0";
  // Feedback wraps the same way: 255 plus one becomes 0.
  EXPECT_EQ(manager_->FeedbackDestinationSocketPortOffset(255), 0);
  EXPECT_EQ(manager_->GetDestinationSocketPortOffset(), 0);
}

}  // namespace
