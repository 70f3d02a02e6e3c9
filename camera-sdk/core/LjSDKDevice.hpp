#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "camera-sdk/core/DzCameraObjectInfo.hpp"
#include "camera-sdk/core/LjSDKAdaptorManager.hpp"
#include "camera-sdk/core/VericManager.hpp"
#include "camera-sdk/include/DZSDK/DzSDK.hpp"

namespace DZSDK {

// Everything a new session is built from.
struct LjSDKDeviceSetup {
  std::shared_ptr<DzCameraObjectInfo> descriptor;
  LjSDKAdaptorManager::ConnectFunctions functions;
  std::shared_ptr<VericManager> monitor;
  std::uint32_t logSettings = 0;
  std::uint32_t mode = DzSdkControlMode_RemoteControl;
  std::uint32_t reconnecting = 0;
  const std::uint16_t* hostName = nullptr;
};

// One device session: the object a device handle names (the handle is its
// address). This front answers as a session that never connects: every
// camera operation refuses, and the state queries say "not connected".
// The running session (threads, connection, properties, contents) derives
// from or replaces this class behind the same operations.
class LjSDKDevice {
 public:
  explicit LjSDKDevice(LjSDKDeviceSetup setup);
  virtual ~LjSDKDevice();
  LjSDKDevice(const LjSDKDevice&) = delete;
  LjSDKDevice& operator=(const LjSDKDevice&) = delete;

  DzDeviceHandle GetHandle() const noexcept { return reinterpret_cast<DzDeviceHandle>(this); }
  // The session's 792-byte camera record; its identifier points into the
  // session's own descriptor.
  const CameraObjectInfo& GetCameraObjectInfo() const noexcept { return record_; }
  const std::shared_ptr<DzCameraObjectInfo>& GetDescriptor() const noexcept { return descriptor_; }
  std::uint32_t GetMode() const noexcept { return mode_; }

  // State.
  virtual bool IsConnect() const;
  virtual bool IsConnecting() const;

  // Life cycle, driven by the device manager.
  virtual void SetHostName(const std::uint16_t* hostName);
  virtual DzError StartThreadForConnect(IDeviceCallback* callback, std::uint32_t mode, std::uint32_t reconnecting,
                                        const char* userId, const char* userPassword, const char* fingerprint,
                                        std::uint32_t fingerprintSize);
  virtual void StopThreadForDisConnect();
  virtual DzError CancelConnection();
  virtual DzError Finalize();
  virtual std::int64_t GetDownloadStandbySize() const;

  // Properties, commands and settings.
  virtual DzError GetDeviceProperties(DzDeviceProperty** properties, std::int32_t* count);
  virtual DzError GetSelectDeviceProperties(std::uint32_t codeCount, const std::uint32_t* codes,
                                            DzDeviceProperty** properties, std::int32_t* count);
  virtual DzError ReleaseDeviceProperties(DzDeviceProperty* properties);
  virtual DzError SetDeviceProperty(DzDeviceProperty* property);
  virtual DzError SendCommand(std::uint32_t commandId, std::uint32_t parameter);
  virtual DzError GetDeviceSetting(std::uint32_t key, std::uint32_t* value);
  virtual DzError SetDeviceSetting(std::uint32_t key, std::uint32_t value);
  virtual DzError SetSaveInfo(const char* folder, const char* prefix, std::int32_t startNumber);

  // Contents.
  virtual DzError GetDateFolderList(DzMtpFolderInfo** folders, std::uint32_t* count);
  virtual DzError ReleaseDateFolderList(DzMtpFolderInfo* folders);
  virtual DzError GetContentsHandleList(std::uint32_t folderHandle, std::uint32_t** handles, std::uint32_t* count);
  virtual DzError ReleaseContentsHandleList(std::uint32_t* handles);
  virtual DzError GetContentsInfo(std::uint32_t contentHandle, DzMtpContentsInfo* info);
  virtual DzError GetThumbnail(std::uint32_t contentHandle, DzImageDataBlock* block, DzFileType* fileType);
  virtual DzError RegistGetContents(std::int64_t standbySize, std::uint32_t contentHandle, std::uint32_t size,
                                    const char* folder, const char* fileName);

  // Live view.
  virtual DzError GetLiveViewImage(DzImageDataBlock* block);
  virtual DzError GetLiveViewImageInfo(DzImageInfo* info);
  virtual DzError GetLiveViewProperties(DzLiveViewProperty** properties, std::int32_t* count);
  virtual DzError GetSelectLiveViewProperties(std::uint32_t codeCount, const std::uint32_t* codes,
                                              DzLiveViewProperty** properties, std::int32_t* count);
  virtual DzError ReleaseLiveViewProperties(DzLiveViewProperty* properties);

 protected:
  std::shared_ptr<DzCameraObjectInfo> descriptor_;
  LjSDKAdaptorManager::ConnectFunctions functions_;
  std::shared_ptr<VericManager> monitor_;
  std::uint32_t logSettings_;
  std::uint32_t mode_;
  std::uint32_t reconnecting_;
  std::vector<std::uint16_t> hostName_;
  CameraObjectInfo record_;
};

}  // namespace DZSDK
