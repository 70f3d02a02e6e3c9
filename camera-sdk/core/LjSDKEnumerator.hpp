#pragma once

#include <cstdint>
#include <memory>

#include "camera-sdk/core/LjSDKAdaptorManager.hpp"
#include "camera-sdk/core/LjSDKDeviceManager.hpp"

namespace DZSDK {

// Runs a camera search over the adaptor plug-ins and marks every camera
// found with whether the SDK already has a session for it.
class LjSDKEnumerator {
 public:
  LjSDKEnumerator(std::shared_ptr<LjSDKAdaptorManager> adaptorManager,
                  std::shared_ptr<LjSDKDeviceManager> deviceManager);

  DzError EnumCameraObjects(CameraObjectInfoList& out, std::uint8_t waitTime, bool unused, bool flag);
  void UpdateConnectionStatus(CameraObjectInfoList& list);
  void SetLogSettings(std::uint32_t settings);

 private:
  std::shared_ptr<LjSDKAdaptorManager> adaptorManager_;
  std::shared_ptr<LjSDKDeviceManager> deviceManager_;
};

}  // namespace DZSDK
