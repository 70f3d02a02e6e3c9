// The life of one camera's session through the SDK core's exported
// functions, against the simulated camera on loopback: a handle names one
// session and never another, a restart right after Disconnect connects, and
// a Release() made from inside a callback ends nothing.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "plugins/ptp-ip/tests/SimulatedCamera.hpp"
#include "tests/sdk-e2e/SdkTestSupport.hpp"
#include "tests/sdk-e2e/SimulatedCameraRoad.hpp"

using ptpip::plugin::testing::SimulatedCamera;
using namespace DZSDK;
using namespace sdk_e2e;
namespace fs = std::filesystem;

namespace {

class SessionLifeRoad : public SimulatedCameraRoad {
 protected:
  // A new session (handle 0) or the restart of the session `handle` names.
  DzError connect(DzDeviceHandle& handle, IDeviceCallback& callback, bool restart = false) {
    if (!restart) return connectNew(callback, handle);
    return Connect(nullptr, &callback, &handle, DzSdkControlMode_ContentsTransfer, 0, SimulatedCamera::kUser,
                   SimulatedCamera::kPassword, fingerprint_.data(), static_cast<std::uint32_t>(fingerprint_.size()),
                   nullptr);
  }

  // A callback object for each connection, kept until the core has ended.
  RecordingCallback& newCallback() { return *callbacks_.emplace_back(std::make_unique<RecordingCallback>()); }

  std::vector<std::unique_ptr<RecordingCallback>> callbacks_;
};

// What a handle that no session has any more answers, call by call: each
// must be refused as unknown, never reach the session that exists now.
struct StaleCall {
  const char* name;
  DzError (*call)(DzDeviceHandle handle, IDeviceCallback& callback);
};

const StaleCall kStaleCalls[] = {
    {"GetDeviceSetting",
     [](DzDeviceHandle h, IDeviceCallback&) {
       std::uint32_t value = 0;
       return GetDeviceSetting(h, DzSettingKey_PartialTransferSize, &value);
     }},
    {"SetSaveInfo", [](DzDeviceHandle h, IDeviceCallback&) { return SetSaveInfo(h, "/tmp", "", -1); }},
    {"GetDateFolderList",
     [](DzDeviceHandle h, IDeviceCallback&) {
       DzMtpFolderInfo* folders = nullptr;
       std::uint32_t count = 0;
       return GetDateFolderList(h, &folders, &count);
     }},
    {"Disconnect", [](DzDeviceHandle h, IDeviceCallback&) { return Disconnect(h); }},
    {"ReleaseDevice", [](DzDeviceHandle h, IDeviceCallback&) { return ReleaseDevice(h); }},
    {"Connect (restart)",
     [](DzDeviceHandle h, IDeviceCallback& callback) {
       return Connect(nullptr, &callback, &h, DzSdkControlMode_ContentsTransfer, 0, SimulatedCamera::kUser,
                      SimulatedCamera::kPassword, "SHA256:x", 8, nullptr);
     }},
};

TEST_F(SessionLifeRoad, AReleasedHandleIsNeverGivenOutAgainAndStaysUnknown) {
  std::vector<DzDeviceHandle> released;
  for (int round = 0; round < 20; ++round) {
    RecordingCallback& callback = newCallback();
    DzDeviceHandle handle = 0;
    ASSERT_EQ(connect(handle, callback), 0u) << "round " << round;
    ASSERT_NE(handle, 0);
    ASSERT_TRUE(callback.waitFor("connected")) << "round " << round << ": " << callback.describe();
    for (DzDeviceHandle earlier : released) {
      ASSERT_NE(handle, earlier) << "round " << round << " was given a released handle again";
    }
    // Every earlier handle is unknown, while a session lives that a reused
    // handle would reach.
    for (DzDeviceHandle stale : released) {
      for (const StaleCall& call : kStaleCalls) {
        EXPECT_EQ(call.call(stale, newCallback()), DzErrorCode::Generic_InvalidHandle)
            << "round " << round << ": " << call.name;
      }
    }
    EXPECT_EQ(SetSaveInfo(handle, "/tmp", "", -1), 0u) << "round " << round << ": the live session was ended";
    EXPECT_FALSE(callback.saw("disconnected")) << "round " << round << ": " << callback.describe();
    EXPECT_EQ(Disconnect(handle), 0u);
    ASSERT_TRUE(callback.waitFor("disconnected")) << "round " << round;
    EXPECT_EQ(ReleaseDevice(handle), 0u);
    released.push_back(handle);
  }
}

// Disconnect and, on the same thread and at once, a restart of the same
// session: the restart takes its credentials only once the session's
// earlier threads have ended, so it connects every time, and the restarted
// session counts as connected.
TEST_F(SessionLifeRoad, ARestartRightAfterDisconnectConnectsEveryTime) {
  DzDeviceHandle handle = 0;
  RecordingCallback& first = newCallback();
  ASSERT_EQ(connect(handle, first), 0u);
  ASSERT_TRUE(first.waitFor("connected")) << first.describe();
  const DzDeviceHandle original = handle;
  for (int round = 0; round < 50; ++round) {
    RecordingCallback& callback = newCallback();
    ASSERT_EQ(Disconnect(handle), 0u) << "round " << round;
    ASSERT_EQ(connect(handle, callback, /*restart=*/true), 0u) << "round " << round;
    EXPECT_EQ(handle, original);
    ASSERT_TRUE(callback.waitFor("connected")) << "round " << round << ": " << callback.describe();
    EXPECT_FALSE(callback.saw("error")) << "round " << round << ": " << callback.describe();
    // Connected means connected: a further restart is told so.
    RecordingCallback& spare = newCallback();
    DzDeviceHandle again = handle;
    EXPECT_EQ(connect(again, spare, /*restart=*/true), DzWarningCode::Connect_Already) << "round " << round;
  }
  EXPECT_EQ(ReleaseDevice(handle), 0u);
}

TEST_F(SessionLifeRoad, ReleaseFromInsideACallbackIsRefusedAndTheCoreGoesOn) {
  ActingOnConnect<bool> releasing([] { return Release(); });
  DzDeviceHandle handle = 0;
  ASSERT_EQ(connect(handle, releasing), 0u);
  EXPECT_EQ(releasing.waitForResult(), std::optional<bool>(false)) << "refused, and the process goes on";
  EXPECT_TRUE(IsInitialized());
  EXPECT_EQ(SetSaveInfo(handle, "/tmp", "", -1), 0u) << "nothing was released";

  // The core keeps working: another session connects.
  EXPECT_EQ(Disconnect(handle), 0u);
  EXPECT_EQ(ReleaseDevice(handle), 0u);
  RecordingCallback& callback = newCallback();
  DzDeviceHandle next = 0;
  ASSERT_EQ(connect(next, callback), 0u);
  ASSERT_TRUE(callback.waitFor("connected")) << callback.describe();

  // Release() from the application's thread ends the core.
  EXPECT_TRUE(Release());
  EXPECT_FALSE(IsInitialized());
  EXPECT_EQ(SetSaveInfo(next, "/tmp", "", -1), DzErrorCode::SDK_NotInitialized);
}

}  // namespace
