#pragma once
// The fixture of the SDK end-to-end tests that talk to one simulated camera:
// the camera on loopback with a card of four files (and cameraOptions()), the
// core initialised, and the camera's object info and host key ready for
// Connect. TearDown releases the core and the camera and removes the folder.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "plugins/ptp-ip/tests/SimulatedCamera.hpp"
#include "tests/sdk-e2e/SdkTestSupport.hpp"

namespace sdk_e2e {

class SimulatedCameraRoad : public ::testing::Test {
 protected:
  using SimulatedCamera = ptpip::plugin::testing::SimulatedCamera;

  void SetUp() override {
    char pattern[] = "/tmp/sdk-road-XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    std::vector<std::string> options{"--generate", "4"};
    for (std::string& option : cameraOptions()) options.push_back(std::move(option));
    camera_ = std::make_unique<SimulatedCamera>(VUVA_CAMERA_SIM_PATH, root_ / "state", options);
    ASSERT_TRUE(camera_->ready()) << camera_->readyLine();
    beforeInit();
    ASSERT_TRUE(DZSDK::Init(0));
    ASSERT_EQ(
        DZSDK::CreateCameraObjectInfoEthernetConnection(&info_, kModelCodeOfSimulatedCamera, kLoopback, kSimulatedMac, 1),
        0u);
    info_->SetDestinationPortNumber(0, camera_->sshPort());
    char buffer[128] = {};
    std::uint32_t size = 0;
    ASSERT_EQ(DZSDK::GetFingerprint(info_, buffer, &size), 0u);
    fingerprint_.assign(buffer, size);
  }
  void TearDown() override {
    if (info_) info_->Release();
    DZSDK::Release();
    camera_.reset();
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }

  // Extra options of the simulated camera.
  virtual std::vector<std::string> cameraOptions() const { return {}; }
  // Runs once the camera is up, before the core is initialised.
  virtual void beforeInit() {}

  // A new session with the camera's user, password and host key.
  DZSDK::DzError connectNew(DZSDK::IDeviceCallback& callback, DZSDK::DzDeviceHandle& handle) {
    handle = 0;
    return DZSDK::Connect(info_, &callback, &handle, DZSDK::DzSdkControlMode_ContentsTransfer, 0, SimulatedCamera::kUser,
                          SimulatedCamera::kPassword, fingerprint_.data(), static_cast<std::uint32_t>(fingerprint_.size()),
                          nullptr);
  }

  std::filesystem::path root_;
  std::unique_ptr<SimulatedCamera> camera_;
  DZSDK::IDzCameraObjectInfo* info_ = nullptr;
  std::string fingerprint_;
};

}  // namespace sdk_e2e
