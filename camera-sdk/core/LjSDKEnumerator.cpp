/*
 * Runs a camera search through the adaptor manager. When the search succeeds, it stamps each found
 * descriptor with the connection status the device manager reports for it. A failed search returns
 * its error and leaves every status untouched.
 */
#include "camera-sdk/core/LjSDKEnumerator.hpp"

namespace DZSDK {

LjSDKEnumerator::LjSDKEnumerator(std::shared_ptr<LjSDKAdaptorManager> adaptorManager,
                                 std::shared_ptr<LjSDKDeviceManager> deviceManager)
    : adaptorManager_(std::move(adaptorManager)), deviceManager_(std::move(deviceManager)) {}

DzError LjSDKEnumerator::EnumCameraObjects(CameraObjectInfoList& out, std::uint8_t waitTime, bool unused,
                                           bool flag) {
  // The waitTime, unused and flag arguments are passed to the adaptor manager unchanged.
  const DzError code = adaptorManager_->EnumCameraObjects(out, waitTime, unused, flag);
  if (code != DzErrorCode::None) return code;
  UpdateConnectionStatus(out);
  return DzErrorCode::None;
}

void LjSDKEnumerator::UpdateConnectionStatus(CameraObjectInfoList& list) {
  for (const auto& descriptor : list) {
    descriptor->SetConnectionStatus(deviceManager_->CheckDeviceConnectionStatus(*descriptor));
  }
}

void LjSDKEnumerator::SetLogSettings(std::uint32_t settings) { adaptorManager_->SetLogSettings(settings); }

}  // namespace DZSDK
