#include "camera-sdk/core/LjSDKDevice.hpp"

namespace DZSDK {

LjSDKDevice::LjSDKDevice(LjSDKDeviceSetup setup)
    : descriptor_(std::move(setup.descriptor)),
      functions_(std::move(setup.functions)),
      monitor_(std::move(setup.monitor)),
      logSettings_(setup.logSettings),
      mode_(setup.mode),
      reconnecting_(setup.reconnecting),
      record_(descriptor_ ? descriptor_->ToRecord() : CameraObjectInfo{}) {
  SetHostName(setup.hostName);
}

LjSDKDevice::~LjSDKDevice() = default;

bool LjSDKDevice::IsConnect() const { return false; }
bool LjSDKDevice::IsConnecting() const { return false; }

void LjSDKDevice::SetHostName(const std::uint16_t* hostName) {
  hostName_.clear();
  if (!hostName) return;
  for (const std::uint16_t* unit = hostName; *unit; ++unit) hostName_.push_back(*unit);
}

DzError LjSDKDevice::StartThreadForConnect(IDeviceCallback*, std::uint32_t, std::uint32_t, const char*, const char*,
                                           const char*, std::uint32_t) {
  return DzErrorCode::None;
}

void LjSDKDevice::StopThreadForDisConnect() {}
DzError LjSDKDevice::CancelConnection() { return DzErrorCode::None; }
DzError LjSDKDevice::Finalize() { return DzErrorCode::None; }
std::int64_t LjSDKDevice::GetDownloadStandbySize() const { return 0; }

DzError LjSDKDevice::GetDeviceProperties(DzDeviceProperty** properties, std::int32_t* count) {
  *properties = nullptr;
  *count = 0;
  return DzErrorCode::Connect_Disconnected;
}

DzError LjSDKDevice::GetSelectDeviceProperties(std::uint32_t, const std::uint32_t*, DzDeviceProperty** properties,
                                               std::int32_t* count) {
  *properties = nullptr;
  *count = 0;
  return DzErrorCode::Connect_Disconnected;
}

DzError LjSDKDevice::ReleaseDeviceProperties(DzDeviceProperty*) { return DzErrorCode::Generic_InvalidParameter; }
DzError LjSDKDevice::SetDeviceProperty(DzDeviceProperty*) { return DzErrorCode::Api_InvalidCalled; }
DzError LjSDKDevice::SendCommand(std::uint32_t, std::uint32_t) { return DzErrorCode::Api_InvalidCalled; }
DzError LjSDKDevice::GetDeviceSetting(std::uint32_t, std::uint32_t* value) {
  *value = 0;
  return DzErrorCode::None;
}
DzError LjSDKDevice::SetDeviceSetting(std::uint32_t, std::uint32_t) { return DzErrorCode::None; }
DzError LjSDKDevice::SetSaveInfo(const char*, const char*, std::int32_t) { return DzErrorCode::None; }

DzError LjSDKDevice::GetDateFolderList(DzMtpFolderInfo**, std::uint32_t*) { return DzErrorCode::Api_InvalidCalled; }
DzError LjSDKDevice::ReleaseDateFolderList(DzMtpFolderInfo*) { return DzErrorCode::Generic_InvalidParameter; }
DzError LjSDKDevice::GetContentsHandleList(std::uint32_t, std::uint32_t**, std::uint32_t*) {
  return DzErrorCode::Api_InvalidCalled;
}
DzError LjSDKDevice::ReleaseContentsHandleList(std::uint32_t*) { return DzErrorCode::Generic_InvalidParameter; }
DzError LjSDKDevice::GetContentsInfo(std::uint32_t, DzMtpContentsInfo*) { return DzErrorCode::Api_InvalidCalled; }
DzError LjSDKDevice::GetThumbnail(std::uint32_t, DzImageDataBlock*, DzFileType*) {
  return DzErrorCode::Api_InvalidCalled;
}
DzError LjSDKDevice::RegistGetContents(std::int64_t, std::uint32_t, std::uint32_t, const char*, const char*) {
  return DzErrorCode::Api_InvalidCalled;
}

DzError LjSDKDevice::GetLiveViewImage(DzImageDataBlock*) { return DzErrorCode::Api_InvalidCalled; }
DzError LjSDKDevice::GetLiveViewImageInfo(DzImageInfo*) { return DzErrorCode::Api_InvalidCalled; }
DzError LjSDKDevice::GetLiveViewProperties(DzLiveViewProperty**, std::int32_t*) { return DzErrorCode::Api_InvalidCalled; }
DzError LjSDKDevice::GetSelectLiveViewProperties(std::uint32_t, const std::uint32_t*, DzLiveViewProperty**,
                                                 std::int32_t*) {
  return DzErrorCode::Api_InvalidCalled;
}
DzError LjSDKDevice::ReleaseLiveViewProperties(DzLiveViewProperty*) { return DzErrorCode::Generic_InvalidParameter; }

}  // namespace DZSDK
