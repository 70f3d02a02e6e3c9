#pragma once

// The exported interface of the camera SDK core, libdodIz_Core.so.
//
// Every function answers a DzError result code (0 success) unless its
// declaration says otherwise, and never throws. Order of checks in every
// function: initialised (else SDK_NotInitialized), arguments present and in
// range (else Generic_InvalidParameter), device handle known (else
// Generic_InvalidHandle), the session's mode and state allow the call (else
// Api_InvalidCalled). Init and Release must not run while any other
// function runs; the others may be called from any thread.
//
// What the SDK hands out (descriptors, enumerations, property arrays,
// folder and handle lists) goes back through the matching release call.

#include <cstdint>

#include "camera-sdk/include/DZSDK/DzDeviceProperty.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"
#include "camera-sdk/include/DZSDK/DzExport.hpp"
#include "camera-sdk/include/DZSDK/DzImageDataBlock.hpp"
#include "camera-sdk/include/DZSDK/DzImageInfo.hpp"
#include "camera-sdk/include/DZSDK/DzLiveViewProperty.hpp"
#include "camera-sdk/include/DZSDK/DzMtpContentsInfo.hpp"
#include "camera-sdk/include/DZSDK/DzMtpFolderInfo.hpp"
#include "camera-sdk/include/DZSDK/DzTypes.hpp"
#include "camera-sdk/include/DZSDK/IDzCameraObjectInfo.hpp"
#include "camera-sdk/include/DZSDK/IDzEnumCameraObjectInfo.hpp"
#include "camera-sdk/include/DZSDK/IDeviceCallback.hpp"

namespace DZSDK {

// A device handle: names one session, and is valid while the SDK holds that
// session. A handle is never given out again once its session is released:
// every call with a released handle answers Generic_InvalidHandle. 0 is none.
using DzDeviceHandle = std::int64_t;

// Operating-system kind and version handed to cameras.
struct DzOsInfo {
  std::uint32_t osType;     // 0xFF02
  std::uint32_t osVersion;  // patch << 24 | minor << 16 | major << 8; 0 when unknown
};

DZSDK_EXTERN_C {

// Set by EnumCameraObjects (0 and 1); read by nothing in the library.
DZSDK_API extern std::uint8_t g_bUseOnlyOne;
DZSDK_API extern std::uint8_t g_bSearchOnAllInterfaces;

// --- Set-up and tear-down -------------------------------------------------

// DzSdkVersion (0x02020000).
DZSDK_API std::uint32_t GetSDKVersion();
// 1.
DZSDK_API std::uint32_t GetSDKSerial();
// Creates the core's managers that are missing and loads the adaptor
// plug-ins; true once all exist. A non-zero "VALUE_LOGTYPE" preference
// replaces logType. Repeated calls keep what exists.
DZSDK_API bool Init(std::uint32_t logType);
// Drops the managers (ending every session and unloading the plug-ins);
// true. Call it from the application's own thread once no other call of the
// SDK runs: a Release() made on one of the SDK's own threads (from inside a
// callback) would have to wait for that very thread, so it is refused: it is
// logged, releases nothing and answers false, and the SDK goes on working.
DZSDK_API bool Release();
DZSDK_API bool IsInitialized();
DZSDK_API DzOsInfo GetOsInfo();

// --- Enumeration and descriptors ------------------------------------------

// Scans through the adaptor plug-ins for waitTime seconds (a non-zero
// "VALUE_ENUM_WAIT_TIME" preference replaces it). *out is set to null
// first and holds a list only when cameras were found.
DZSDK_API DzError EnumCameraObjects(IDzEnumCameraObjectInfo** out, std::uint8_t waitTime);

// A descriptor of a network camera, owned by the caller. ipv4 is the
// address's four network-order bytes read as one host-order u32 (the first
// octet is the lowest byte); mac points to six bytes. Needs no Init.
DZSDK_API DzError CreateCameraObjectInfoEthernetConnection(IDzCameraObjectInfo** out, std::uint32_t modelCode,
                                                           std::uint32_t ipv4, const std::uint8_t* mac,
                                                           std::uint32_t sshSupport);
// A descriptor of a USB camera (26 bytes of usbSerial). Needs no Init.
DZSDK_API DzError CreateCameraObjectInfoUSBConnection(IDzCameraObjectInfo** out, std::uint32_t modelCode,
                                                      const std::uint8_t* usbSerial);
// A descriptor from ten values, unchecked; null when out of memory.
DZSDK_API IDzCameraObjectInfo* CreateCameraObjectInfo(const char* name, const char* model, std::int16_t usbPid,
                                                      std::uint32_t idType, std::uint32_t idSize,
                                                      const std::uint8_t* id, const char* connectionTypeName,
                                                      const char* adaptorName, const char* pairingNecessity,
                                                      std::uint32_t sshSupport);

// The camera's SSH host-key fingerprint, through the network adaptor
// plug-in. *fingerprintSize holds the capacity of fingerprint on entry (0
// stands for kFingerprintCapacity) and the fingerprint's length on return;
// nothing is copied beyond the capacity, and a longer fingerprint is
// refused with Generic_InvalidParameter. Blocks until the camera answered.
DZSDK_API DzError GetFingerprint(IDzCameraObjectInfo* info, char* fingerprint, std::uint32_t* fingerprintSize);

// Removes every paired-camera identifier from the preference file (flag 1
// only, else Api_Insufficient). Needs no Init.
DZSDK_API DzError EditSDKInfo(std::uint16_t flag);

// --- Connection ------------------------------------------------------------

// Starts a session in the given DzSdkControlMode; 0 means its handle is in
// *deviceHandle and the outcome arrives through callback, which must stay
// valid until ReleaseDevice. Without info, restarts the session that
// *deviceHandle names. hostName is an optional UTF-16 pairing name of at
// most 39 units. User name and password longer than 31 bytes, and a
// fingerprint longer than 128 bytes, are refused.
DZSDK_API DzError Connect(IDzCameraObjectInfo* info, IDeviceCallback* callback, DzDeviceHandle* deviceHandle,
                          std::uint32_t mode, std::uint32_t reconnecting, const char* userId,
                          const char* userPassword, const char* fingerprint, std::uint32_t fingerprintSize,
                          const std::uint16_t* hostName);
DZSDK_API DzError Disconnect(DzDeviceHandle deviceHandle);
// After this the handle is invalid and no callback of the session follows:
// its pulls have all been reported, the one in progress ended over the ended
// connection and those still queued as cancelled (Contents_Transfer_Cancel).
// Called while one of the session's callbacks restarts it, it waits for that
// restart; the session's threads end once each either way.
DZSDK_API DzError ReleaseDevice(DzDeviceHandle deviceHandle);

// --- Properties, commands and settings -------------------------------------

DZSDK_API DzError GetDeviceProperties(DzDeviceHandle deviceHandle, DzDeviceProperty** properties,
                                      std::int32_t* count);
DZSDK_API DzError GetSelectDeviceProperties(DzDeviceHandle deviceHandle, std::uint32_t codeCount,
                                            const std::uint32_t* codes, DzDeviceProperty** properties,
                                            std::int32_t* count);
DZSDK_API DzError ReleaseDeviceProperties(DzDeviceHandle deviceHandle, DzDeviceProperty* properties);
DZSDK_API DzError SetDeviceProperty(DzDeviceHandle deviceHandle, DzDeviceProperty* property);
// commandId 0..42; the parameter is cut to 16 bits.
DZSDK_API DzError SendCommand(DzDeviceHandle deviceHandle, std::uint32_t commandId, std::uint32_t parameter);
DZSDK_API DzError GetDeviceSetting(DzDeviceHandle deviceHandle, std::uint32_t key, std::uint32_t* value);
DZSDK_API DzError SetDeviceSetting(DzDeviceHandle deviceHandle, std::uint32_t key, std::uint32_t value);
DZSDK_API DzError SetSaveInfo(DzDeviceHandle deviceHandle, const char* folder, const char* prefix,
                              std::int32_t startNumber);

// --- Contents (a session connected in contents-transfer mode) --------------

DZSDK_API DzError GetDateFolderList(DzDeviceHandle deviceHandle, DzMtpFolderInfo** folders, std::uint32_t* count);
DZSDK_API DzError ReleaseDateFolderList(DzDeviceHandle deviceHandle, DzMtpFolderInfo* folders);
DZSDK_API DzError GetContentsHandleList(DzDeviceHandle deviceHandle, std::uint32_t folderHandle,
                                        std::uint32_t** handles, std::uint32_t* count);
DZSDK_API DzError ReleaseContentsHandleList(DzDeviceHandle deviceHandle, std::uint32_t* handles);
DZSDK_API DzError GetContentsDetailInfo(DzDeviceHandle deviceHandle, std::uint32_t contentHandle,
                                        DzMtpContentsInfo* info);
DZSDK_API DzError GetContentsThumbnailImage(DzDeviceHandle deviceHandle, std::uint32_t contentHandle,
                                            DzImageDataBlock* block, DzFileType* fileType);
// size 0 pulls the file as stored; a null fileName keeps the camera's name.
// Every accepted pull ends with exactly one end report through
// OnNotifyContentsTransfer: ContentsTransfer_Complete with the path, or a
// failure code. Disconnect, a restart of the session (Connect on its handle)
// and ReleaseDevice let the pull in progress end over the ended connection
// and report the pulls still queued as Contents_Transfer_Cancel. A restart or
// ReleaseDevice made outside the transfer reports returns after those reports
// (Disconnect does not wait for them). A restart made from inside a transfer
// report carries that pull over to the new connection: its remaining reports,
// then the queued pulls' cancels, come after the restart returned, before any
// pull asked after it starts, and its failure does not affect later pulls.
DZSDK_API DzError PullContentsFile(DzDeviceHandle deviceHandle, std::uint32_t contentHandle, std::uint32_t size,
                                   const char* folder, const char* fileName);

// --- Live view (remote-control sessions) ------------------------------------

DZSDK_API DzError GetLiveViewImage(DzDeviceHandle deviceHandle, DzImageDataBlock* block);
DZSDK_API DzError GetLiveViewImageInfo(DzDeviceHandle deviceHandle, DzImageInfo* info);
DZSDK_API DzError GetLiveViewProperties(DzDeviceHandle deviceHandle, DzLiveViewProperty** properties,
                                        std::int32_t* count);
DZSDK_API DzError GetSelectLiveViewProperties(DzDeviceHandle deviceHandle, std::uint32_t codeCount,
                                              const std::uint32_t* codes, DzLiveViewProperty** properties,
                                              std::int32_t* count);
DZSDK_API DzError ReleaseLiveViewProperties(DzDeviceHandle deviceHandle, DzLiveViewProperty* properties);

}  // extern "C"

// Capacity GetFingerprint assumes when *fingerprintSize is 0 on entry.
inline constexpr std::uint32_t kFingerprintCapacity = 128;

}  // namespace DZSDK
