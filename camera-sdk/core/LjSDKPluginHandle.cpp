/*
 * Wraps a dlopen handle. The constructor resolves each adaptor entry point once through symbol,
 * and the destructor calls the plug-in's Release before closing the library. ReadAdaptorName
 * copies the name the plug-in writes into a fixed, zeroed buffer.
 */
#include "camera-sdk/core/LjSDKPluginHandle.hpp"

#include <dlfcn.h>

#include <cstring>

namespace DZSDK {

namespace {

template <typename Func>
Func asFunction(void* address) noexcept {
  return reinterpret_cast<Func>(address);
}

}  // namespace

LjSDKPluginHandle::LjSDKPluginHandle(void* library) noexcept : library_(library) {
  // A null handle leaves every entry point null, so each getter returns null and ReadAdaptorName
  // returns empty.
  if (!library_) return;
  // Every entry point is resolved once, in this library's own scope.
  init_ = asFunction<AdaptorInitFunc>(symbol(kAdaptorInitName));
  release_ = asFunction<AdaptorReleaseFunc>(symbol(kAdaptorReleaseName));
  getConnectionTypeName_ = asFunction<AdaptorGetConnectionTypeNameFunc>(symbol(kAdaptorGetConnectionTypeNameName));
  getAdaptorName_ = asFunction<AdaptorGetAdaptorNameFunc>(symbol(kAdaptorGetAdaptorNameName));
  getFingerprint_ = asFunction<AdaptorGetFingerprintFunc>(symbol(kAdaptorGetFingerprintName));
  enumCameraObjects_ = asFunction<AdaptorEnumCameraObjectsFunc>(symbol(kAdaptorEnumCameraObjectsName));
  releaseEnum_ = asFunction<AdaptorReleaseEnumFunc>(symbol(kAdaptorReleaseEnumName));
  connect_ = asFunction<AdaptorConnectFunc>(symbol(kAdaptorConnectName));
  releaseConnection_ = asFunction<AdaptorReleaseConnectionFunc>(symbol(kAdaptorReleaseConnectionName));
  getCameraObjectInfofromDetector_ =
      asFunction<AdaptorGetCameraObjectInfofromDetectorFunc>(symbol(kAdaptorGetCameraObjectInfofromDetectorName));
  cancelConnection_ = asFunction<AdaptorCancelConnectionFunc>(symbol(kAdaptorCancelConnectionName));
}

LjSDKPluginHandle::~LjSDKPluginHandle() {
  if (!library_) return;
  // Release runs before dlclose, while the plug-in's code is still mapped.
  if (release_) release_();
  dlclose(library_);
}

void* LjSDKPluginHandle::symbol(const char* name) const noexcept {
  if (!library_) return nullptr;
  // dlerror is called before and after dlsym to clear pending error state, so a missing symbol
  // simply yields null and leaves no stale error behind.
  dlerror();
  void* address = dlsym(library_, name);
  dlerror();
  return address;
}

std::string LjSDKPluginHandle::ReadAdaptorName() const {
  if (!getAdaptorName_) return {};
  // The buffer is zero-filled and the copy is bounded by strnlen, so a plug-in that writes no
  // terminator still gives a string of at most the buffer size.
  char buffer[kAdaptorNameBufferSize] = {};
  // A false result from the plug-in gives an empty name, the same as a missing entry point.
  if (!getAdaptorName_(buffer, sizeof(buffer))) return {};
  return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

}  // namespace DZSDK
