#pragma once

#include <cstdint>
#include <memory>

#include "camera-sdk/core/LjSDKDeviceManager.hpp"

namespace DZSDK {

// Routes every call that names a device handle to the session that owns
// it, after the state rule of the call: a handle the device manager does
// not hold answers Generic_InvalidHandle, a session whose mode or state
// does not allow the call Api_InvalidCalled.
class LjSDKController {
 public:
  explicit LjSDKController(std::shared_ptr<LjSDKDeviceManager> deviceManager);

  // Handle only.
  DzError GetDeviceProperties(DzDeviceHandle handle, DzDeviceProperty** properties, std::int32_t* count);
  DzError GetSelectDeviceProperties(DzDeviceHandle handle, std::uint32_t codeCount, const std::uint32_t* codes,
                                    DzDeviceProperty** properties, std::int32_t* count);
  DzError ReleaseDeviceProperties(DzDeviceHandle handle, DzDeviceProperty* properties);
  DzError SetSaveInfo(DzDeviceHandle handle, const char* folder, const char* prefix, std::int32_t startNumber);
  DzError ReleaseDateFolderList(DzDeviceHandle handle, DzMtpFolderInfo* folders);
  DzError ReleaseContentsHandleList(DzDeviceHandle handle, std::uint32_t* handles);
  DzError ReleaseLiveViewProperties(DzDeviceHandle handle, DzLiveViewProperty* properties);

  // Connected.
  DzError SendCommand(DzDeviceHandle handle, std::uint32_t commandId, std::uint32_t parameter);

  // Contents transfer and connected.
  DzError GetDateFolderList(DzDeviceHandle handle, DzMtpFolderInfo** folders, std::uint32_t* count);
  DzError GetContentsHandleList(DzDeviceHandle handle, std::uint32_t folderHandle, std::uint32_t** handles,
                                std::uint32_t* count);
  DzError GetContentsDetailInfo(DzDeviceHandle handle, std::uint32_t contentHandle, DzMtpContentsInfo* info);
  DzError RegistGetContents(DzDeviceHandle handle, std::uint32_t contentHandle, std::uint32_t size,
                            const char* folder, const char* fileName);
  DzError GetThumbnail(DzDeviceHandle handle, std::uint32_t contentHandle, DzImageDataBlock* block,
                       DzFileType* fileType);

  // Another mode than contents transfer, and connected.
  DzError SetDeviceProperty(DzDeviceHandle handle, DzDeviceProperty* property);
  DzError GetLiveViewImage(DzDeviceHandle handle, DzImageDataBlock* block);
  DzError GetLiveViewImageInfo(DzDeviceHandle handle, DzImageInfo* info);
  DzError GetLiveViewProperties(DzDeviceHandle handle, DzLiveViewProperty** properties, std::int32_t* count);
  DzError GetSelectLiveViewProperties(DzDeviceHandle handle, std::uint32_t codeCount, const std::uint32_t* codes,
                                      DzLiveViewProperty** properties, std::int32_t* count);

  // Settings, by key.
  DzError GetDeviceSetting(DzDeviceHandle handle, std::uint32_t key, std::uint32_t* value);
  DzError SetDeviceSetting(DzDeviceHandle handle, std::uint32_t key, std::uint32_t value);

 private:
  enum class Rule { HandleOnly, Connected, ContentsTransferConnected, OtherModeConnected };
  // The session for the call, or the refusal in code.
  std::shared_ptr<LjSDKDevice> route(DzDeviceHandle handle, Rule rule, DzError& code);

  std::shared_ptr<LjSDKDeviceManager> deviceManager_;
};

}  // namespace DZSDK
