#pragma once

// The contract of an adaptor plug-in: a shared library in the bundle folder
// "Contents/Frameworks/VoDederor" whose file name begins "dodIz" and ends
// ".so" (both without regard to case). The core opens it with
// RTLD_NOW | RTLD_LOCAL and binds each entry point below by its name, with
// C linkage, in the plug-in's own handle.
//
// A plug-in defines the functions itself (extern "C", default visibility);
// this header gives their names and exact types only. It must not be
// included together with DzSDK.hpp in one translation unit of a plug-in:
// the core exports functions of the same names.

#include <cstdint>

#include "camera-sdk/include/DZSDK/CameraObjectInfo.hpp"
#include "camera-sdk/include/DZSDK/ConnectionInfo.hpp"
#include "camera-sdk/include/DZSDK/IDeviceConnection.hpp"
#include "camera-sdk/include/DZSDK/LjCoreInfo.hpp"
#include "camera-sdk/include/DZSDK/NetworkIdentifierRecord.hpp"

namespace DZSDK {

// Called right after the library is opened, once more for every further
// opening of the same file; optional.
using AdaptorInitFunc = void (*)();
inline constexpr const char* kAdaptorInitName = "Init";

// Called right before the library is closed; optional, paired with Init.
using AdaptorReleaseFunc = void (*)();
inline constexpr const char* kAdaptorReleaseName = "Release";

// Writes the connection type ("IP") into a zeroed buffer of 256 bytes;
// false or an empty text makes the library unusable.
using AdaptorGetConnectionTypeNameFunc = bool (*)(char* buffer, std::uint32_t size);
inline constexpr const char* kAdaptorGetConnectionTypeNameName = "GetConnectionTypeName";
inline constexpr std::uint32_t kAdaptorConnectionTypeBufferSize = 256;

// Writes the adaptor name ("dodIz_PTP_IP") into a buffer of 128 bytes; it
// equals the adaptor name of the descriptors this plug-in serves.
using AdaptorGetAdaptorNameFunc = bool (*)(char* buffer, std::uint32_t size);
inline constexpr const char* kAdaptorGetAdaptorNameName = "GetAdaptorName";
inline constexpr std::uint32_t kAdaptorNameBufferSize = 128;

// Searches for waitTime seconds and answers the number of cameras, with
// *records pointing to that many records owned by the plug-in. A network
// camera's record (usbPid 0) carries a NetworkIdentifierRecord as its
// identifier, at least NetworkIdentifierRecord::kMinAddressSize bytes long.
using AdaptorEnumCameraObjectsFunc = std::uint32_t (*)(CameraObjectInfo** records, std::uint8_t waitTime,
                                                       std::uint8_t flag, std::uint32_t logSettings);
inline constexpr const char* kAdaptorEnumCameraObjectsName = "EnumCameraObjects";

// Frees an array from EnumCameraObjects, each record's identifier included.
using AdaptorReleaseEnumFunc = void (*)(CameraObjectInfo* records, std::uint32_t count);
inline constexpr const char* kAdaptorReleaseEnumName = "ReleaseEnum";

// Reads the camera's SSH host-key fingerprint into buffer (at most size
// bytes) and its length into *length; 0 on success, else a result code that
// reaches the SDK's caller unchanged. Only the "IP" plug-in is asked.
using AdaptorGetFingerprintFunc = std::uint32_t (*)(std::uint32_t ipv4, std::uint16_t sshPort, char* buffer,
                                                    std::uint32_t size, std::uint32_t* length,
                                                    std::uint32_t logSettings);
inline constexpr const char* kAdaptorGetFingerprintName = "GetFingerprint";
inline constexpr std::uint32_t kFingerprintBufferSize = 128;

// Connects to the record's camera in the given DzSdkControlMode with the
// credentials and the trusted fingerprint. Answers a new connection, or
// null after writing the error code into (*info)->error; pairing results go
// into *info. portOffset is the session's local forwarding-port offset.
using AdaptorConnectFunc = IDeviceConnection* (*)(CameraObjectInfo* record, LjCoreInfo* core,
                                                  ConnectionInfo** info, std::uint32_t mode, const char* userId,
                                                  const char* userPassword, const char* fingerprint,
                                                  std::uint32_t fingerprintSize, std::uint16_t portOffset);
inline constexpr const char* kAdaptorConnectName = "Connect";

// Terminates and destroys *connection and sets it to null; true when there
// was one.
using AdaptorReleaseConnectionFunc = bool (*)(IDeviceConnection** connection);
inline constexpr const char* kAdaptorReleaseConnectionName = "ReleaseConnection";

// Asks a connect in progress for this session to give up.
using AdaptorCancelConnectionFunc = bool (*)(bool cancel, LjCoreInfo* core);
inline constexpr const char* kAdaptorCancelConnectionName = "CancelConnection";

// Looked up but never called by the core.
using AdaptorGetCameraObjectInfofromDetectorFunc = std::uint32_t (*)(void* detector, CameraObjectInfo** records);
inline constexpr const char* kAdaptorGetCameraObjectInfofromDetectorName = "GetCameraObjectInfofromDetector";

// Bundle folder of the plug-ins and the file-name rules.
inline constexpr const char* kAdaptorFolder = "Contents/Frameworks/VoDederor";
inline constexpr const char* kAdaptorFilePrefix = "dodIz";
inline constexpr const char* kAdaptorFileExtension = ".so";

// Connection types and adaptor names the core knows.
inline constexpr const char* kConnectionTypeIP = "IP";
inline constexpr const char* kConnectionTypeUSB = "USB";
inline constexpr const char* kAdaptorNameIP = "dodIz_PTP_IP";
inline constexpr const char* kAdaptorNameUSB = "dodIz_PTP_USB";

}  // namespace DZSDK
