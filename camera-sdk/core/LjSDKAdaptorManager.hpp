#pragma once

#include <cstdint>
#include <memory>

#include "camera-sdk/core/DzEnumCameraObjectInfo.hpp"
#include "camera-sdk/core/LjLogUtil.hpp"
#include "camera-sdk/core/LjSDKPluginLoader.hpp"
#include "camera-sdk/core/VoDederorType.hpp"

namespace DZSDK {

// The one object of the core that knows the adaptor plug-ins and the camera
// models: it loads the plug-ins, searches for cameras over all of them
// keeping only supported models, finds the plug-in that serves a descriptor
// and asks the network plug-in for a camera's SSH host-key fingerprint.
// Takes no lock; its callers serialise the calls that may load plug-ins.
class LjSDKAdaptorManager {
 public:
  // The connect, release and cancel functions of a descriptor's plug-in,
  // with the plug-in itself: they stay valid while plugin is held.
  struct ConnectFunctions {
    AdaptorConnectFunc connect = nullptr;
    AdaptorReleaseConnectionFunc release = nullptr;
    AdaptorCancelConnectionFunc cancel = nullptr;
    std::shared_ptr<LjSDKPluginHandle> plugin;
  };

  // Loads every plug-in of the bundle; a missing folder is no failure.
  LjSDKAdaptorManager();
  ~LjSDKAdaptorManager();
  LjSDKAdaptorManager(const LjSDKAdaptorManager&) = delete;
  LjSDKAdaptorManager& operator=(const LjSDKAdaptorManager&) = delete;

  std::uint32_t EnumCameraObjects(CameraObjectInfoList& out, std::uint8_t waitTime, bool unused, bool flag);
  std::uint32_t FindConnectAndDisconnectFuncPointer(const std::shared_ptr<DzCameraObjectInfo>& descriptor,
                                                    ConnectFunctions& functions);
  std::uint32_t FindConnectAndDisconnectFuncPointer(const std::shared_ptr<DzCameraObjectInfo>& descriptor,
                                                    AdaptorConnectFunc& connect, AdaptorReleaseConnectionFunc& release,
                                                    AdaptorCancelConnectionFunc& cancel);
  std::uint32_t GetSshFingerprint(std::uint32_t ipv4, char* buffer, std::uint32_t size, std::uint32_t* length,
                                  std::uint16_t port);
  bool IsSupportContentsTransferMode(VoDederorType type, const char* modelName) const;

  void SetLogSettings(std::uint32_t settings);
  std::uint32_t GetLogSettings() const { return log_.GetLogSettings(); }
  LjLogUtil& GetLog() { return log_; }

  std::uint32_t GetPluginList(PluginHandleList& out) const;
  std::uint32_t getEnumInfoOnAdaptor(const std::shared_ptr<LjSDKPluginHandle>& plugin, std::uint8_t waitTime,
                                     bool flag, CameraObjectInfoList& out);

  // Whether a plug-in record is kept by the model filter.
  bool IsSupportedRecord(const CameraObjectInfo& record, std::size_t usbPluginCount) const;

 private:
  void logRecord(const CameraObjectInfo& record) const;
  void filterRecords(const CameraObjectInfo* records, std::uint32_t count, std::size_t usbPluginCount,
                     CameraObjectInfoList& out);

  PluginHandleList plugins_;
  LjLogUtil log_;
  LjSDKPluginLoader loader_;
};

}  // namespace DZSDK
