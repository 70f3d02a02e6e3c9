#pragma once

#include <cstdint>

#include "camera-sdk/include/DZSDK/DzError.hpp"
#include "camera-sdk/include/DZSDK/DzTypes.hpp"
#include "camera-sdk/include/DZSDK/ImageDataBlock.hpp"
#include "camera-sdk/include/DZSDK/LjCoreSettings.hpp"

namespace DZSDK {

// Camera event sink installed through SetEventHandler; the plug-in calls it
// on its own receiving thread.
using DzEventHandler = void (*)(void* context, std::uint16_t event, std::uint32_t param1,
                                std::uint32_t param2, std::uint32_t param3);

// The device connection object that an adaptor plug-in's Connect returns.
//
// The core calls it by slot position, so the order of the virtual
// operations below is part of the binary contract and must never change:
// slots 0 and 1 are the destructors, then one slot per operation in
// declaration order up to GetMediaServerSupport at slot 87. The comment
// before each operation gives its slot.
//
// Results are SDK result codes (0 success). Buffers belong to the caller;
// the plug-in fills them and reports the byte count where a length pointer
// is passed, never more than the size it was given.
//
// Operations that contents transfer never reaches have default bodies that
// answer Generic_Notimpl, so a plug-in overrides only what it serves.
class IDeviceConnection {
 public:
  // 0, 1
  virtual ~IDeviceConnection() = default;
  // 2: ends the connection; the object is destroyed afterwards.
  virtual void Terminate() = 0;
  // 3: the local SSH forwarding ports: ports has room for four entries,
  // *count receives the number written.
  virtual bool GetForwardingPortNumbersArray(std::uint16_t* ports, std::uint32_t* count) = 0;
  // 4: protocol version; 300 and above selects the newer protocol layer.
  virtual DzError RefProxyVersion(std::uint32_t& version) = 0;
  // 5: the camera's vendor-code version.
  virtual std::int32_t RefVenderCodeVersion() = 0;
  // 6: the camera's PTP DeviceInfo dataset, owned by the connection.
  virtual DzError RefDeviceInfo(std::uint8_t** data, std::int32_t* size) = 0;
  // 7
  virtual DzError GetProperty(std::uint32_t* /*params*/, std::uint32_t /*count*/, std::uint32_t /*size*/,
                              void* /*buffer*/) {
    return DzErrorCode::Generic_Notimpl;
  }
  // 8: the property dataset for the read kind in params[0] into buffer.
  virtual DzError GetAllProperties(std::uint32_t* params, std::uint32_t count, std::uint32_t size,
                                   void* buffer) = 0;
  // 9
  virtual DzError SetProperty(std::uint32_t* params, std::uint32_t count, DzDataType type,
                              std::uint64_t value) = 0;
  // 10
  virtual DzError SetPropertySTR(std::uint32_t* params, std::uint32_t count, std::uint32_t length,
                                 std::uint8_t* value) = 0;
  // 11: a control code in params[0].
  virtual DzError SendCommand(std::uint32_t* params, std::uint32_t count, DzDataType type,
                              std::uint64_t value) = 0;
  // 12
  virtual DzError SendCommandSTR(std::uint32_t* params, std::uint32_t count, std::uint32_t length,
                                 std::uint8_t* value) = 0;
  // 13
  virtual DzError GetFtpDisplayNameList(std::uint32_t /*size*/, void* /*buffer*/, std::int32_t* /*length*/) {
    return DzErrorCode::Generic_Notimpl;
  }
  // 14
  virtual DzError GetImageInfo(ImageInfo** /*info*/, std::uint32_t /*kind*/) { return DzErrorCode::Generic_Notimpl; }
  // 15
  virtual DzError GetImage(ImageDataBlock* /*block*/) { return DzErrorCode::Generic_Notimpl; }
  // 16
  virtual DzError GetImageAndInfo(ImageDataBlock* /*block*/, ImageInfo** /*info*/) {
    return DzErrorCode::Generic_Notimpl;
  }
  // 17
  virtual DzError ReleaseImageMemoryBlock(ImageDataBlock* /*block*/) { return DzErrorCode::Generic_Notimpl; }
  // 18
  virtual DzError SetPartialBlockSize(std::uint32_t /*size*/) { return DzErrorCode::Generic_Notimpl; }
  // 19
  virtual DzError GetPartialImage(ImageDataBlock* /*block*/) { return DzErrorCode::Generic_Notimpl; }
  // 20
  virtual DzError GetLiveViewImageSize(ImageInfo* /*info*/) { return DzErrorCode::Generic_Notimpl; }
  // 21
  virtual DzError GetLiveViewImage(ImageDataBlock* /*block*/) { return DzErrorCode::Generic_Notimpl; }
  // 22: from now on the handler receives every camera event.
  virtual void SetEventHandler(void* context, DzEventHandler handler) = 0;
  // 23: the session stops receiving; end pending waits.
  virtual void SetCancelReceiveRetry() = 0;
  // 24: the 38-byte remote-SDK information block (vendor operation 0x9214).
  virtual DzError SetRemoteSDKInfo(void* block) = 0;
  // 25
  virtual DzError SetContentsTransferMode(std::uint32_t mode) = 0;
  // 26
  virtual DzError GetStorageIDs(std::uint32_t /*size*/, void* /*buffer*/, std::int32_t* /*length*/) {
    return DzErrorCode::Generic_Notimpl;
  }
  // 27: a u32 count and the u32 object handles of a folder.
  virtual DzError GetObjectHandles(std::uint32_t storage, std::uint32_t format, std::uint32_t parent,
                                   std::uint32_t size, void* buffer, std::int32_t* length) = 0;
  // 28: one object property value as MTP encodes it.
  virtual DzError GetObjectPropValue(std::uint32_t handle, std::uint32_t property, std::uint32_t size,
                                     void* buffer, std::int32_t* length) = 0;
  // 29: an MTP object property list.
  virtual DzError GetObjectPropList(std::uint32_t* params, std::uint32_t count, std::uint32_t size,
                                    void* buffer, std::int32_t* length) = 0;
  // 30: bytes [offset, offset + length) of a content body. *received may be
  // kept current while the bytes arrive, each write atomic
  // (std::atomic_ref) with release order once the bytes it counts are in the
  // buffer, so that the caller's other threads see a slow piece move and may
  // use the bytes below the count; it holds the final count on success.
  virtual DzError GetContentsBody(std::uint32_t handle, std::uint64_t offset, std::uint32_t length,
                                  void* buffer, std::uint32_t* received) = 0;
  // 31: thumbnail (kind 0xD8B1) or screen-size image (0xD8B0) into block.
  virtual DzError GetThumbnailOrScreennail(std::uint32_t handle, std::uint16_t kind, ImageDataBlock* block) = 0;

  // 32 to 82: features outside contents transfer. One shape for all:
  // parameter block, buffer of size bytes, bytes written in *length.
#define DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(name)                                                        \
  virtual DzError name(std::uint32_t* /*params*/, std::uint32_t /*count*/, std::uint32_t /*size*/,     \
                       void* /*buffer*/, std::int32_t* /*length*/) {                                    \
    return DzErrorCode::Generic_Notimpl;                                                                \
  }
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetSetupFileInfo)                    // 32
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetSetupFile)                        // 33
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(UploadSetupFile)                     // 34
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(UploadData)                          // 35
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(ControlUploadData)                   // 36
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetDisplayStringList)                // 37
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetLensInfo)                         // 38
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetOperationResultsSupported)        // 39
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetFTPTransferSettingFileInfo)       // 40
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(DownloadFTPTransferSettingFile)      // 41
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(UploadFTPTransferSettingFile)        // 42
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(SetFTPSettingFilePassword)           // 43
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetFTPSettingList)                   // 44
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(SetFTPSettingList)                   // 45
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetFTPJobList)                       // 46
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(AddFTPJobList)                       // 47
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(DeleteSuspendResumeFTPJobList)       // 48
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(ControlMonitoring)                   // 49
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetPresetInfoList)                   // 50
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetOSDImage)                         // 51
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetDisplayFTPResult)                 // 52
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetRestrictionInfo)                  // 53
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetDeviceDescriptionFile)            // 54
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetCapturedDateList)                 // 55
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetContentsInfoList)                 // 56
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetContentsData)                     // 57
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetContentsCompressedData)           // 58
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(ControlPlayback)                     // 59
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetPlaybackInfo)                     // 60
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(PrecheckFirmwareUpdate)              // 61
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(SetFWUpdateMode)                     // 62
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetFirmwareUpdaterInfo)              // 63
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(UploadPartialData)                   // 64
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(ControlPTZF)                         // 65
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(PresetPTZFOperation)                 // 66
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(SetTimeZoneSetting)                  // 67
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetTimeZoneSetting)                  // 68
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(DeleteRemoteTransferContentsFile)    // 69
#undef DZSDK_DEVICE_CONNECTION_UNUSED_SLOT
  // 70
  virtual DzError DownloadData(std::uint32_t* /*params*/, std::uint32_t /*count*/, std::uint32_t /*size*/,
                               void* /*buffer*/, std::uint64_t* /*length*/) {
    return DzErrorCode::Generic_Notimpl;
  }
#define DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(name)                                                        \
  virtual DzError name(std::uint32_t* /*params*/, std::uint32_t /*count*/, std::uint32_t /*size*/,     \
                       void* /*buffer*/, std::int32_t* /*length*/) {                                    \
    return DzErrorCode::Generic_Notimpl;                                                                \
  }
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(ExecuteEframing)                     // 71
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetExtDeviceProp)                    // 72
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(InitAltLiveview)                     // 73
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(StartAltLiveView)                    // 74
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(StopAltLiveView)                     // 75
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetAltLiveViewImageSize)             // 76
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetAltLiveViewImage)                 // 77
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetStreamSettingList)                // 78
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(SetStreamSettingList)                // 79
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(ControlGeneralSettingFile)           // 80
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetControlGeneralSettingResultFile)  // 81
  DZSDK_DEVICE_CONNECTION_UNUSED_SLOT(GetFurtherList)                      // 82
#undef DZSDK_DEVICE_CONNECTION_UNUSED_SLOT

  // 83: the extended device information dataset, owned by the connection.
  virtual DzError RefExtDeviceInfo(std::uint8_t** data, std::int32_t* size) = 0;
  // 84
  virtual bool IsSupportOpeCode(std::uint16_t /*operation*/) { return false; }
  // 85: fills the worker thread's timings for the session mode; fields left
  // at LjCoreSettings::kKeep keep their value.
  virtual DzError GetCoreSettings(LjCoreSettings* settings, std::uint32_t mode) = 0;
  // 86
  virtual std::uint32_t GetContentsTransferSupport() { return 0; }
  // 87
  virtual std::uint32_t GetMediaServerSupport() { return 0; }
};

// Number of vtable slots, destructors included.
inline constexpr std::uint32_t kDeviceConnectionSlotCount = 88;

}  // namespace DZSDK
