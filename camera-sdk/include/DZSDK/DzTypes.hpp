#pragma once

#include <cstdint>

namespace DZSDK {

// Mode of a device session, fixed when it connects.
enum DzSdkControlMode : std::uint32_t {
  DzSdkControlMode_RemoteControl = 0,
  DzSdkControlMode_ContentsTransfer = 1,
  DzSdkControlMode_RemoteTransfer = 2,
};

// Value type of a device property. 0x2000 marks an enumeration of the base
// type, 0x4000 a range; 0xFFFF is a text value.
enum DzDataType : std::uint32_t {
  DzDataType_Undef = 0x0000,
  DzDataType_UInt8 = 0x0001,
  DzDataType_UInt16 = 0x0002,
  DzDataType_UInt32 = 0x0003,
  DzDataType_UInt64 = 0x0004,
  DzDataType_Int8 = 0x1001,
  DzDataType_Int16 = 0x1002,
  DzDataType_Int32 = 0x1003,
  DzDataType_Int64 = 0x1004,
  DzDataType_ArrayBit = 0x2000,
  DzDataType_RangeBit = 0x4000,
  DzDataType_STR = 0xFFFF,
};

// Whether a property may be read and written now.
enum DzPropertyEnableFlag : std::int16_t {
  DzPropertyEnableFlag_NotSupported = -1,
  DzPropertyEnableFlag_Disabled = 0,
  DzPropertyEnableFlag_ReadWrite = 1,
  DzPropertyEnableFlag_DisplayOnly = 2,
  DzPropertyEnableFlag_SetOnly = 3,
};

enum DzPropertyVariableFlag : std::uint16_t {
  DzPropertyVariableFlag_Invalid = 0,
  DzPropertyVariableFlag_Invariable = 1,
  DzPropertyVariableFlag_Variable = 2,
};

// Kind of image a thumbnail call delivered (16 bits wide at the interface).
enum DzFileType : std::uint16_t {
  DzFileType_None = 0,
  DzFileType_Jpeg = 1,
  DzFileType_NotJpeg = 5,
};

// Connection protocol version reported to IDeviceCallback::OnConnected.
enum DeviceConnectionVersioin : std::uint32_t {
  DeviceConnectionVersion_Unknown = 0,
  DeviceConnectionVersion_RemoteSDK = 300,
};

// Result record of IDeviceCallback::OnCompleteOperation (not used by
// contents transfer).
struct DzOperationResultData;

// Setting keys of GetDeviceSetting / SetDeviceSetting.
enum DzSettingKey : std::uint32_t {
  DzSettingKey_EnableLiveView = 0,
  DzSettingKey_PartialTransferSize = 6,
  DzSettingKey_PollingPreset = 8,
  DzSettingKey_PostViewEnable = 9,
  DzSettingKey_PostViewTransferType = 10,
  // Read only: the bytes of contents transfers that have arrived from the
  // camera in this session, counted as they arrive (not when a piece is
  // complete), modulo 2^32. A caller tells a slow transfer from a stalled one
  // by whether it moves.
  DzSettingKey_ContentsTransferArrived = 11,
};

// Version answered by GetSDKVersion: major, minor, patch, build from the
// high byte down.
inline constexpr std::uint32_t DzSdkVersion = 0x02020000;

}  // namespace DZSDK
