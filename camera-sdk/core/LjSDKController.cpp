/*
 * Checks the public per-camera calls and passes them to the session that owns a handle. Every call
 * first goes through route, which looks the handle up in the device manager and applies one of
 * four rules about connection and control mode. The call then either reaches the session or
 * returns route's code. Most release calls free the caller's list even when the handle no longer
 * resolves. The setting calls add their own key and mode checks before the session sees the value.
 */
#include "camera-sdk/core/LjSDKController.hpp"

#include <strings.h>

namespace DZSDK {

LjSDKController::LjSDKController(std::shared_ptr<LjSDKDeviceManager> deviceManager)
    : deviceManager_(std::move(deviceManager)) {}

// code is set on every path: None with a session, Generic_Unknown without a device manager,
// Generic_InvalidHandle for an unknown handle, and Api_InvalidCalled when the rule fails.
std::shared_ptr<LjSDKDevice> LjSDKController::route(DzDeviceHandle handle, Rule rule, DzError& code) {
  code = DzErrorCode::None;
  if (!deviceManager_) {
    code = DzErrorCode::Generic_Unknown;
    return nullptr;
  }
  // The returned shared pointer keeps the session alive for the whole forwarded call.
  std::shared_ptr<LjSDKDevice> session = deviceManager_->FindSession(handle);
  if (!session) {
    code = DzErrorCode::Generic_InvalidHandle;
    return nullptr;
  }
  // Example: a connected session in contents-transfer mode passes HandleOnly, Connected and
  // ContentsTransferConnected but fails OtherModeConnected.
  const bool contentsTransfer = session->GetMode() == DzSdkControlMode_ContentsTransfer;
  bool allowed = true;
  switch (rule) {
    case Rule::HandleOnly: break;
    case Rule::Connected: allowed = session->IsConnect(); break;
    case Rule::ContentsTransferConnected: allowed = contentsTransfer && session->IsConnect(); break;
    case Rule::OtherModeConnected: allowed = !contentsTransfer && session->IsConnect(); break;
  }
  if (!allowed) {
    code = DzErrorCode::Api_InvalidCalled;
    return nullptr;
  }
  return session;
}

DzError LjSDKController::GetDeviceProperties(DzDeviceHandle handle, DzDeviceProperty** properties,
                                             std::int32_t* count) {
  DzError code;
  // Reading properties needs only a known handle, not a connection.
  auto session = route(handle, Rule::HandleOnly, code);
  return session ? session->GetDeviceProperties(properties, count) : code;
}

DzError LjSDKController::GetSelectDeviceProperties(DzDeviceHandle handle, std::uint32_t codeCount,
                                                   const std::uint32_t* codes, DzDeviceProperty** properties,
                                                   std::int32_t* count) {
  DzError code;
  auto session = route(handle, Rule::HandleOnly, code);
  return session ? session->GetSelectDeviceProperties(codeCount, codes, properties, count) : code;
}

DzError LjSDKController::ReleaseDeviceProperties(DzDeviceHandle handle, DzDeviceProperty* properties) {
  DzError code;
  auto session = route(handle, Rule::HandleOnly, code);
  if (session) return session->ReleaseDeviceProperties(properties);
  delete[] properties;  // freed, not leaked, as the folder and handle lists
  return code;
}

DzError LjSDKController::SetSaveInfo(DzDeviceHandle handle, const char* folder, const char* prefix,
                                     std::int32_t startNumber) {
  DzError code;
  auto session = route(handle, Rule::HandleOnly, code);
  return session ? session->SetSaveInfo(folder, prefix, startNumber) : code;
}

DzError LjSDKController::ReleaseDateFolderList(DzDeviceHandle handle, DzMtpFolderInfo* folders) {
  DzError code;
  auto session = route(handle, Rule::HandleOnly, code);
  if (session) return session->ReleaseDateFolderList(folders);
  // A list handed out just before another thread released the camera is the
  // caller's all the same: it is freed as the session would, not leaked.
  delete[] folders;
  return code;
}

DzError LjSDKController::ReleaseContentsHandleList(DzDeviceHandle handle, std::uint32_t* handles) {
  DzError code;
  auto session = route(handle, Rule::HandleOnly, code);
  if (session) return session->ReleaseContentsHandleList(handles);
  delete[] handles;  // freed, not leaked, as above
  return code;
}

DzError LjSDKController::SendCommand(DzDeviceHandle handle, std::uint32_t commandId, std::uint32_t parameter) {
  DzError code;
  // Commands need a connection in any mode.
  auto session = route(handle, Rule::Connected, code);
  return session ? session->SendCommand(commandId, parameter) : code;
}

DzError LjSDKController::GetDateFolderList(DzDeviceHandle handle, DzMtpFolderInfo** folders, std::uint32_t* count) {
  DzError code;
  // Browsing contents needs a connected session in contents-transfer mode.
  auto session = route(handle, Rule::ContentsTransferConnected, code);
  return session ? session->GetDateFolderList(folders, count) : code;
}

DzError LjSDKController::GetContentsHandleList(DzDeviceHandle handle, std::uint32_t folderHandle,
                                               std::uint32_t** handles, std::uint32_t* count) {
  DzError code;
  auto session = route(handle, Rule::ContentsTransferConnected, code);
  return session ? session->GetContentsHandleList(folderHandle, handles, count) : code;
}

DzError LjSDKController::GetContentsDetailInfo(DzDeviceHandle handle, std::uint32_t contentHandle,
                                               DzMtpContentsInfo* info) {
  DzError code;
  auto session = route(handle, Rule::ContentsTransferConnected, code);
  return session ? session->GetContentsInfo(contentHandle, info) : code;
}

DzError LjSDKController::RegistGetContents(DzDeviceHandle handle, std::uint32_t contentHandle, std::uint32_t size,
                                           const char* folder, const char* fileName) {
  DzError code;
  auto session = route(handle, Rule::ContentsTransferConnected, code);
  if (!session) return code;
  // deviceManager_ is non-null here because route succeeded; its download standby size goes with
  // each registration.
  return session->RegistGetContents(deviceManager_->GetDownloadStandbySize(), contentHandle, size, folder, fileName);
}

DzError LjSDKController::GetThumbnail(DzDeviceHandle handle, std::uint32_t contentHandle, DzImageDataBlock* block,
                                      DzFileType* fileType) {
  DzError code;
  auto session = route(handle, Rule::ContentsTransferConnected, code);
  return session ? session->GetThumbnail(contentHandle, block, fileType) : code;
}

DzError LjSDKController::SetDeviceProperty(DzDeviceHandle handle, DzDeviceProperty* property) {
  DzError code;
  // Property writes and live view need a connected session that is not in contents-transfer mode.
  auto session = route(handle, Rule::OtherModeConnected, code);
  return session ? session->SetDeviceProperty(property) : code;
}

DzError LjSDKController::GetLiveViewImage(DzDeviceHandle handle, DzImageDataBlock* block) {
  DzError code;
  auto session = route(handle, Rule::OtherModeConnected, code);
  return session ? session->GetLiveViewImage(block) : code;
}

DzError LjSDKController::GetLiveViewImageInfo(DzDeviceHandle handle, DzImageInfo* info) {
  DzError code;
  auto session = route(handle, Rule::OtherModeConnected, code);
  return session ? session->GetLiveViewImageInfo(info) : code;
}

DzError LjSDKController::GetLiveViewProperties(DzDeviceHandle handle, DzLiveViewProperty** properties,
                                               std::int32_t* count) {
  DzError code;
  auto session = route(handle, Rule::OtherModeConnected, code);
  return session ? session->GetLiveViewProperties(properties, count) : code;
}

DzError LjSDKController::GetSelectLiveViewProperties(DzDeviceHandle handle, std::uint32_t codeCount,
                                                     const std::uint32_t* codes, DzLiveViewProperty** properties,
                                                     std::int32_t* count) {
  DzError code;
  auto session = route(handle, Rule::OtherModeConnected, code);
  return session ? session->GetSelectLiveViewProperties(codeCount, codes, properties, count) : code;
}

DzError LjSDKController::ReleaseLiveViewProperties(DzDeviceHandle handle, DzLiveViewProperty* properties) {
  DzError code;
  // Release needs only the handle, so properties obtained before a disconnect can still be
  // returned. With an unknown handle it returns route's code and leaves the array alone.
  auto session = route(handle, Rule::HandleOnly, code);
  return session ? session->ReleaseLiveViewProperties(properties) : code;
}

DzError LjSDKController::GetDeviceSetting(DzDeviceHandle handle, std::uint32_t key, std::uint32_t* value) {
  DzError code;
  auto session = route(handle, Rule::HandleOnly, code);
  if (!session) return code;
  switch (key) {
    // Keys 4, 5 and 7 are refused with Generic_Unknown for any session, before any mode check.
    case 4: case 5: case 7: return DzErrorCode::Generic_Unknown;
    case DzSettingKey_PostViewEnable:
      // Post-view enable can be read only in remote-transfer mode, connected or not; the transfer
      // type can be read in any mode but contents transfer.
      if (session->GetMode() != DzSdkControlMode_RemoteTransfer) return DzErrorCode::Api_InvalidCalled;
      break;
    case DzSettingKey_PostViewTransferType:
      if (session->GetMode() == DzSdkControlMode_ContentsTransfer) return DzErrorCode::Api_InvalidCalled;
      break;
    default: break;
  }
  return session->GetDeviceSetting(key, value);
}

DzError LjSDKController::SetDeviceSetting(DzDeviceHandle handle, std::uint32_t key, std::uint32_t value) {
  DzError code;
  auto session = route(handle, Rule::HandleOnly, code);
  if (!session) return code;
  const std::uint32_t mode = session->GetMode();
  switch (key) {
    case 4: case 5: case 7: return DzErrorCode::Generic_Unknown;
    case DzSettingKey_PartialTransferSize: {
      // 0xFFFFFFFF asks for the default: 1 MB over the network, none otherwise.
      const bool network = strcasecmp(session->GetCameraObjectInfo().connectionTypeName, "IP") == 0;
      // Zero is refused over the network before the default is applied, so 0 never reaches the
      // session there.
      if (network && value == 0) return DzErrorCode::Generic_InvalidParameter;
      // Example: 0xFFFFFFFF becomes 1 over IP and 0 over USB; any other value passes unchanged.
      if (value == 0xFFFFFFFF) value = network ? 1 : 0;
      break;
    }
    case DzSettingKey_PostViewEnable:
      // Writing the post-view settings also needs a connection, which reading them does not.
      if (mode != DzSdkControlMode_RemoteTransfer || !session->IsConnect()) return DzErrorCode::Api_InvalidCalled;
      break;
    case DzSettingKey_PostViewTransferType:
      if (mode == DzSdkControlMode_ContentsTransfer || !session->IsConnect()) return DzErrorCode::Api_InvalidCalled;
      break;
    default: break;
  }
  // Keys outside these cases reach the session with no check here.
  return session->SetDeviceSetting(key, value);
}

}  // namespace DZSDK
