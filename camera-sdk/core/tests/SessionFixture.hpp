#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "camera-sdk/core/LjSDKDevice.hpp"
#include "camera-sdk/core/tests/ScriptedCamera.hpp"
#include "camera-sdk/core/tests/TestSupport.hpp"

namespace dzsdk_test {

// A session over a scripted camera, on a manual clock, with its own
// Preferences folder.
class SessionFixture : public ::testing::Test {
 protected:
  ~SessionFixture() override { end(); }

  DZSDK::LjSDKDevice& start(std::uint32_t mode, const char* pairing = "", std::uint32_t reconnect = 0,
                            const char* type = "IP") {
    session_ = std::make_shared<DZSDK::LjSDKDevice>(camera_.Setup(mode, type, pairing));
    EXPECT_EQ(session_->StartThreadForConnect(&callback_, mode, reconnect, "admin", "secret", "SHA256:abc", 10),
              0u);
    return *session_;
  }

  // Connects in contents-transfer mode and waits until the card is ready.
  DZSDK::LjSDKDevice& startContentsTransfer() {
    start(DZSDK::DzSdkControlMode_ContentsTransfer);
    EXPECT_TRUE(callback_.waitFor("connected", 300));
    EXPECT_TRUE(eventually([&] { return status() == 1; }));
    return *session_;
  }

  // Waits until the worker's first full property read is in the store.
  bool firstReadDone() {
    return eventually([&] {
      std::uint64_t value = 0;
      return session_->GetPropertyStore().GetPropertiesCurrentValue(0x0702, value);
    });
  }

  std::uint64_t status() {
    std::uint64_t value = 0;
    session_->GetPropertyStore().GetPropertiesCurrentValue(DZSDK::kPropContentsTransferStatus, value);
    return value;
  }

  void end() {
    if (!session_) return;
    session_->StopThreadForDisConnect();
    session_->Finalize();
    session_.reset();
  }

  ScopedConfigHome config_;
  ManualClock clock_;
  ScopedClock scopedClock_{&clock_};
  ScriptedCamera camera_;
  RecordingCallback callback_;
  std::shared_ptr<DZSDK::LjSDKDevice> session_;
};

}  // namespace dzsdk_test
