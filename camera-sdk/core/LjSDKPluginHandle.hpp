#pragma once

#include <string>

#include "camera-sdk/include/DZSDK/DzAdaptorPlugin.hpp"

namespace DZSDK {

// One opened adaptor plug-in, shared by reference. Entry points are looked
// up in the plug-in's own handle only (never on a handle that failed to
// open: a lookup there would find the core's own exports). When the last
// reference goes, the plug-in's "Release" runs and the library is closed.
class LjSDKPluginHandle {
 public:
  // Takes ownership of a dlopen handle, which may be null (the file did not open).
  explicit LjSDKPluginHandle(void* library) noexcept;
  ~LjSDKPluginHandle();
  LjSDKPluginHandle(const LjSDKPluginHandle&) = delete;
  LjSDKPluginHandle& operator=(const LjSDKPluginHandle&) = delete;

  bool IsOpen() const noexcept { return library_ != nullptr; }

  AdaptorInitFunc GetInitFunc() const noexcept { return init_; }
  AdaptorReleaseFunc GetReleaseFunc() const noexcept { return release_; }
  AdaptorGetConnectionTypeNameFunc GetGetConnectionTypeNameFunc() const noexcept { return getConnectionTypeName_; }
  AdaptorGetAdaptorNameFunc GetGetAdaptorNameFunc() const noexcept { return getAdaptorName_; }
  AdaptorGetFingerprintFunc GetGetFingerprintFunc() const noexcept { return getFingerprint_; }
  AdaptorEnumCameraObjectsFunc GetEnumCameraObjectsFunc() const noexcept { return enumCameraObjects_; }
  AdaptorReleaseEnumFunc GetReleaseEnumFunc() const noexcept { return releaseEnum_; }
  AdaptorConnectFunc GetConnectFunc() const noexcept { return connect_; }
  AdaptorReleaseConnectionFunc GetReleaseConnectionFunc() const noexcept { return releaseConnection_; }
  AdaptorGetCameraObjectInfofromDetectorFunc GetGetCameraObjectInfofromDetecotrFunc() const noexcept {
    return getCameraObjectInfofromDetector_;
  }
  AdaptorCancelConnectionFunc GetCancelConnectionFunc() const noexcept { return cancelConnection_; }

  void SetConnectionType(const std::string& type) { connectionType_ = type; }
  std::string GetConnectionType() const { return connectionType_; }

  // The plug-in's adaptor name, or empty without "GetAdaptorName".
  std::string ReadAdaptorName() const;

 private:
  void* symbol(const char* name) const noexcept;

  void* library_;
  std::string connectionType_;
  AdaptorInitFunc init_ = nullptr;
  AdaptorReleaseFunc release_ = nullptr;
  AdaptorGetConnectionTypeNameFunc getConnectionTypeName_ = nullptr;
  AdaptorGetAdaptorNameFunc getAdaptorName_ = nullptr;
  AdaptorGetFingerprintFunc getFingerprint_ = nullptr;
  AdaptorEnumCameraObjectsFunc enumCameraObjects_ = nullptr;
  AdaptorReleaseEnumFunc releaseEnum_ = nullptr;
  AdaptorConnectFunc connect_ = nullptr;
  AdaptorReleaseConnectionFunc releaseConnection_ = nullptr;
  AdaptorGetCameraObjectInfofromDetectorFunc getCameraObjectInfofromDetector_ = nullptr;
  AdaptorCancelConnectionFunc cancelConnection_ = nullptr;
};

}  // namespace DZSDK
