#pragma once
// Operation, response, event and property codes that our camera and our
// network plug-in speak, and the wire layout of the vendor operations.
//
// Transport: standard PTP/IP (see PtpIpPackets.hpp). Every integer is
// little-endian. A "PTP string" is one byte holding the number of UTF-16 units
// including the terminating zero, then the units (the empty string is one 0
// byte). A "PTP array" is a u32 count followed by the elements.
//
// Vendor operations. "params" are the u32 operation parameters; "in" is a data
// phase from camera to host, "out" from host to camera.
//
//   0x9201 GetExtDeviceInfo        params: -                    in: extended device info
//          extended device info := u16 version (ExtDeviceInfoVersion),
//                                  PTP u16 array of supported vendor property codes,
//                                  PTP u16 array of supported control codes
//   0x9205 SetDeviceProperty       params: ptp property code [, 1]
//                                  out: the value in its own width (1, 2, 4 or
//                                  8 bytes) or a PTP string
//   0x9207 ControlDevice           params: control code [, 1]
//                                  out: the value in its own width (u16 for
//                                  buttons: 2 press, 1 release)
//   0x9209 GetAllDevicePropData    params: read kind (0 full, 1 changed) [, 1]
//                                  in: property dataset:
//          u32 record count, u32 reserved (0), then records:
//          u16 code, u16 PTP data type, u8 get/set (0 read only), u8 enable
//          (0 disabled, 1 enabled, 2 display only), default value, current
//          value (each in the type's width, or a PTP string for 0xFFFF),
//          u8 form flag (0 none, 1 range, 2 enumeration) and the form:
//          range = min, max, step; enumeration = u16 count + values offered,
//          u16 count + values settable. A string record has the form flag 0
//          and no form.
//   0x9212 SetContentsTransferMode params: mode (1 on, 0 off)
//          The camera answers OK and then, on the event channel, StoreAdded
//          (0x4004, p1 = storage id) once its card is ready (mode 1) or
//          StoreRemoved (0x4005) (mode 0). A camera that cannot switch answers
//          OK and sends ContentsTransferModeAnswer (0xC20D, p1 = 1 busy,
//          2 status error) instead.
//   0x9214 SetRemoteSdkInfo        params: -  out: the host's 38-byte info block
//   0x9225 GetThumbnailOrScreennail params: object handle, kind
//                                  (0xD8B1 thumbnail, 0xD8B0 screennail)
//                                  in: the JPEG (or HEIF) bytes
//   0x95C1 GetPartialObject64      params: object handle, offset low u32,
//                                  offset high u32, max byte count
//                                  in: up to max bytes from the offset
//
// MTP object properties, used for the card listing:
//   0x9803 GetObjectPropValue      params: handle, property code  in: the value
//          0xDC07 file name (PTP string), 0xDC04 size (u64), 0xDC08 date
//          created (PTP string "YYYYMMDDThhmmss"), 0xDC87 width (u32),
//          0xDC88 height (u32)
//   0x9805 GetObjectPropList       params: handle (0 = all), format (0x3001 =
//          folders), property code, group (0), depth (1)
//          in: u32 element count, then per element u32 handle, u16 property
//          code, u16 MTP data type, the value (a PTP string for 0xFFFF)
//
// Card layout on the wire: one storage (StorageId); each day folder is an
// association object at the root of the storage whose name is its date
// ("YYYY-MM-DD"); each file is an object whose parent is its day folder.

#include <cstdint>

namespace ptpip {

// PTP/IP TCP port (the camera's PTP port behind its SSH service).
inline constexpr std::uint16_t kPtpIpPort = 15740;
inline constexpr std::uint32_t kPtpIpProtocolVersion = 0x00010000;

// The storage our camera exposes.
inline constexpr std::uint32_t kStorageId = 0x00010001;

// Vendor extension identifier and description in our DeviceInfo.
inline constexpr std::uint32_t kVendorExtensionId = 0x56555641; // "VUVA"
inline constexpr std::uint16_t kVendorExtensionVersion = 300;
inline constexpr std::uint16_t kExtDeviceInfoVersion = 300;

namespace op {
// Standard PTP.
inline constexpr std::uint16_t GetDeviceInfo = 0x1001;
inline constexpr std::uint16_t OpenSession = 0x1002;
inline constexpr std::uint16_t CloseSession = 0x1003;
inline constexpr std::uint16_t GetStorageIDs = 0x1004;
inline constexpr std::uint16_t GetStorageInfo = 0x1005;
inline constexpr std::uint16_t GetNumObjects = 0x1006;
inline constexpr std::uint16_t GetObjectHandles = 0x1007;
inline constexpr std::uint16_t GetObjectInfo = 0x1008;
inline constexpr std::uint16_t GetObject = 0x1009;
inline constexpr std::uint16_t GetThumb = 0x100A;
inline constexpr std::uint16_t GetDevicePropDesc = 0x1014;
inline constexpr std::uint16_t GetDevicePropValue = 0x1015;
inline constexpr std::uint16_t GetPartialObject = 0x101B;
// MTP.
inline constexpr std::uint16_t GetObjectPropsSupported = 0x9801;
inline constexpr std::uint16_t GetObjectPropValue = 0x9803;
inline constexpr std::uint16_t GetObjectPropList = 0x9805;
inline constexpr std::uint16_t GetPartialObject64 = 0x95C1;
// Vendor.
inline constexpr std::uint16_t GetExtDeviceInfo = 0x9201;
inline constexpr std::uint16_t SetDeviceProperty = 0x9205;
inline constexpr std::uint16_t ControlDevice = 0x9207;
inline constexpr std::uint16_t GetAllDevicePropData = 0x9209;
inline constexpr std::uint16_t SetContentsTransferMode = 0x9212;
inline constexpr std::uint16_t SetRemoteSdkInfo = 0x9214;
inline constexpr std::uint16_t GetThumbnailOrScreennail = 0x9225;
} // namespace op

namespace rc {
inline constexpr std::uint16_t OK = 0x2001;
inline constexpr std::uint16_t GeneralError = 0x2002;
inline constexpr std::uint16_t SessionNotOpen = 0x2003;
inline constexpr std::uint16_t InvalidTransactionID = 0x2004;
inline constexpr std::uint16_t OperationNotSupported = 0x2005;
inline constexpr std::uint16_t ParameterNotSupported = 0x2006;
inline constexpr std::uint16_t IncompleteTransfer = 0x2007;
inline constexpr std::uint16_t InvalidStorageID = 0x2008;
inline constexpr std::uint16_t InvalidObjectHandle = 0x2009;
inline constexpr std::uint16_t DevicePropNotSupported = 0x200A;
inline constexpr std::uint16_t NoThumbnailPresent = 0x2010;
inline constexpr std::uint16_t DeviceBusy = 0x2019;
inline constexpr std::uint16_t InvalidParentObject = 0x201A;
inline constexpr std::uint16_t InvalidParameter = 0x201D;
inline constexpr std::uint16_t SessionAlreadyOpen = 0x201E;
inline constexpr std::uint16_t TransactionCancelled = 0x201F;
inline constexpr std::uint16_t InvalidObjectPropCode = 0xA801;
} // namespace rc

namespace ev {
inline constexpr std::uint16_t StoreAdded = 0x4004;
inline constexpr std::uint16_t StoreRemoved = 0x4005;
inline constexpr std::uint16_t DevicePropChanged = 0xC203;       // vendor: reread all properties
inline constexpr std::uint16_t ContentsTransferModeAnswer = 0xC20D; // p1: 1 busy, 2 status error
} // namespace ev

// PTP data type codes (device property records and MTP property values).
namespace dt {
inline constexpr std::uint16_t Int8 = 0x0001;
inline constexpr std::uint16_t UInt8 = 0x0002;
inline constexpr std::uint16_t Int16 = 0x0003;
inline constexpr std::uint16_t UInt16 = 0x0004;
inline constexpr std::uint16_t Int32 = 0x0005;
inline constexpr std::uint16_t UInt32 = 0x0006;
inline constexpr std::uint16_t Int64 = 0x0007;
inline constexpr std::uint16_t UInt64 = 0x0008;
inline constexpr std::uint16_t String = 0xFFFF;
} // namespace dt

// Width in bytes of a numeric PTP data type, 0 for strings and unknown codes.
constexpr unsigned dataTypeWidth(std::uint16_t type) {
    switch (type) {
    case dt::Int8: case dt::UInt8: return 1;
    case dt::Int16: case dt::UInt16: return 2;
    case dt::Int32: case dt::UInt32: return 4;
    case dt::Int64: case dt::UInt64: return 8;
    default: return 0;
    }
}

// Object formats.
namespace fmt {
inline constexpr std::uint16_t Undefined = 0x3000;
inline constexpr std::uint16_t Association = 0x3001;
inline constexpr std::uint16_t Mpeg4 = 0x300D;    // MP4 video
inline constexpr std::uint16_t ExifJpeg = 0x3801;
inline constexpr std::uint16_t Heif = 0xB101;
inline constexpr std::uint16_t Raw = 0xB201;  // vendor RAW
} // namespace fmt

// MTP object property codes.
namespace objprop {
inline constexpr std::uint16_t ObjectSize = 0xDC04;
inline constexpr std::uint16_t ObjectFileName = 0xDC07;
inline constexpr std::uint16_t DateCreated = 0xDC08;
inline constexpr std::uint16_t Width = 0xDC87;
inline constexpr std::uint16_t Height = 0xDC88;
} // namespace objprop

// Kinds of GetThumbnailOrScreennail.
inline constexpr std::uint16_t kThumbnailKind = 0xD8B1;
inline constexpr std::uint16_t kScreennailKind = 0xD8B0;

// Vendor device property codes the camera reports.
namespace prop {
inline constexpr std::uint16_t SnapshotInfo = 0xD215;
inline constexpr std::uint16_t BatteryRemain = 0xD218;  // Int16, percent
inline constexpr std::uint16_t BatteryLevel = 0xD20E;   // UInt8 level code, enumeration form
inline constexpr std::uint16_t SoftwareVersion = 0xD040; // string
inline constexpr std::uint16_t RemoteControlRestriction = 0xD264; // UInt8
} // namespace prop

// Vendor control codes.
namespace ctrl {
inline constexpr std::uint16_t S1Button = 0xD2C1;
inline constexpr std::uint16_t S2Button = 0xD2C2;
inline constexpr std::uint16_t PowerOff = 0xD301;
inline constexpr std::uint16_t kPress = 2;
inline constexpr std::uint16_t kRelease = 1;
} // namespace ctrl

} // namespace ptpip
