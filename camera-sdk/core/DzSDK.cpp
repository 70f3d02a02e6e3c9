// The exported functions of the camera SDK core. Each one checks that the
// SDK is initialised and that its arguments are usable, then hands the call
// to one of the process-wide objects. None lets an exception out.
#include "camera-sdk/include/DZSDK/DzSDK.hpp"

#include <strings.h>
#include <sys/utsname.h>

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>

#include "camera-sdk/core/CameraModelTable.hpp"
#include "camera-sdk/core/DzEnumCameraObjectInfo.hpp"
#include "camera-sdk/core/LjLogUtil.hpp"
#include "camera-sdk/core/LjSDKPreferenceManager.hpp"
#include "camera-sdk/core/LjSessionThread.hpp"
#include "camera-sdk/core/SDKGlobals.hpp"
#include "camera-sdk/include/DZSDK/DzAdaptorPlugin.hpp"
#include "camera-sdk/include/DZSDK/NetworkIdentifierRecord.hpp"
#include "camera-sdk/portability/XpThread.hpp"

namespace DZSDK {

// Process-wide objects shared by every exported call. Init creates them and Release resets them,
// and each call first copies the one it needs into a local so that its reference lasts the whole
// call.
std::shared_ptr<LjSDKAdaptorManager> g_pAdaptorManager;
std::shared_ptr<LjSDKDeviceManager> g_pDeviceManager;
std::shared_ptr<LjSDKEnumerator> g_pEnumerator;
std::shared_ptr<LjSDKController> g_pController;
std::shared_ptr<VericManager> g_pVericManager;

namespace {

constexpr std::uint32_t kOsTypeLinux = 0xFF02;
// Commands 0 through 42 pass SendCommand's check; a larger id is refused before the controller
// sees it.
constexpr std::uint32_t kMaxCommandId = 42;
// Credentials travel in fixed, NUL-terminated fields of 32 bytes.
constexpr std::size_t kCredentialFieldSize = 32;

// Exported calls running right now; Release must find none (debug builds
// check it).
std::atomic<int> g_callsInFlight{0};

// Counts one call, for the debug check in Release, from construction to destruction. Copying is
// deleted so that one call is never counted twice.
struct CallInFlight {
  CallInFlight() noexcept { g_callsInFlight.fetch_add(1); }
  ~CallInFlight() { g_callsInFlight.fetch_sub(1); }
  CallInFlight(const CallInFlight&) = delete;
  CallInFlight& operator=(const CallInFlight&) = delete;
};

// Lines of the interface itself, written whatever the log type: they report
// a use of the interface that its contract rules out.
void logContractBreach(const char* line) {
  // A fresh logger per line, set to the core bits before the line is written.
  LjLogUtil log;
  log.SetLogSettings(LjLogUtil::kCoreBits);
  log.OutputLjLogFile(8, "%s", line);
}

// Runs body; an exception becomes a result code instead of crossing the C boundary.
template <typename Body>
DzError guarded(Body body) noexcept {
  // Held for the body only, so the argument checks made before guarded are not counted.
  const CallInFlight inFlight;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return DzErrorCode::Memory_OutOfMemory;
  } catch (...) {
    return DzErrorCode::Generic_Unknown;
  }
}

// A null text is never too long. Otherwise the text must end within the field, so 31 characters
// fit in 32 bytes and 32 characters are refused.
bool tooLong(const char* text, std::size_t field) { return text && strnlen(text, field) >= field; }

// The single table of settable keys and their value ranges; any key not listed is refused,
// whatever its value.
bool validSetting(std::uint32_t key, std::uint32_t value) {
  switch (key) {
    // EnableLiveView accepts every value.
    case DzSettingKey_EnableLiveView: return true;
    // 0 through 2047 pass, as does 0xFFFFFFFF; 2048 is refused.
    case DzSettingKey_PartialTransferSize: return value <= 2047 || value == 0xFFFFFFFF;
    case DzSettingKey_PollingPreset: return value <= 2;
    case DzSettingKey_PostViewEnable: return value <= 1;
    case DzSettingKey_PostViewTransferType: return value == 0 || value == 0x8000 || value == 0x8001;
    default: return false;
  }
}

// SDK-owned property codes that a caller may never set.
bool reservedPropertyCode(std::uint32_t code) {
  // The ranges are inclusive: 0x604 is refused, 0x605 passes.
  return (code >= 0x600 && code <= 0x604) || (code >= 0xF00 && code <= 0xF11) || (code >= 0x8000 && code <= 0x8004);
}

}  // namespace

// Exported flags that EnumCameraObjects sets on every call, before it even checks initialisation.
DZSDK_API std::uint8_t g_bUseOnlyOne = 0;
DZSDK_API std::uint8_t g_bSearchOnAllInterfaces = 0;

std::uint32_t GetSDKVersion() { return DzSdkVersion; }

std::uint32_t GetSDKSerial() { return 1; }

// True only when all four core objects exist, so a partly failed Init leaves this false.
bool IsInitialized() { return g_pAdaptorManager && g_pDeviceManager && g_pEnumerator && g_pController; }

bool Init(std::uint32_t logType) {
  try {
    // Each object is created only when missing, so a second Init keeps the existing ones. The
    // order matters because each later constructor takes the managers built before it.
    XpCommonLibInit();
    if (!g_pAdaptorManager) g_pAdaptorManager = std::make_shared<LjSDKAdaptorManager>();
    if (!g_pDeviceManager) g_pDeviceManager = std::make_shared<LjSDKDeviceManager>(g_pAdaptorManager);
    if (!g_pEnumerator) g_pEnumerator = std::make_shared<LjSDKEnumerator>(g_pAdaptorManager, g_pDeviceManager);
    if (!g_pController) g_pController = std::make_shared<LjSDKController>(g_pDeviceManager);
    // VericManager is created too, but IsInitialized does not require it.
    if (!g_pVericManager) g_pVericManager = std::make_shared<VericManager>();
  } catch (...) {
    // Objects built before the throw stay set, and a later Init builds only the rest.
    return false;
  }
  try {
    LjSDKPreferenceManager preferences;
    // A stored nonzero log type overrides the argument; zero leaves the argument in use.
    if (const std::uint32_t stored = preferences.FindLogType()) logType = stored;
  } catch (...) {
    // An unreadable preference keeps the caller's log type.
  }
  // Only the enumerator and the device manager receive the log type here.
  g_pEnumerator->SetLogSettings(logType);
  g_pDeviceManager->SetLogSettings(logType);
  return true;
}

bool Release() {
  // On a thread of the core (inside a callback), ending the sessions would
  // mean waiting for this very thread: nothing is released.
  if (LjSessionThread::OnAnySessionThread() || LjSDKDevice::InsideCallback()) {
    logContractBreach("Release refused: called on a thread of the SDK core, from inside a callback; nothing was released.");
    // Returning false leaves every global in place, so the caller can call Release again from an
    // ordinary thread.
    return false;
  }
#ifndef NDEBUG
  // The caller must end every other call before it releases the SDK.
  if (const int calls = g_callsInFlight.load(); calls > 0) {
    char line[128];
    std::snprintf(line, sizeof line, "Release called while %d other call(s) of the SDK run.", calls);
    logContractBreach(line);
    // An assert stops debug builds here; release builds check neither count.
    assert(calls == 0 && "Release must not run while another call of the SDK runs");
  }
  // Callbacks still running are logged but do not stop the release.
  if (const int callbacks = LjSDKDevice::CallbacksInFlight(); callbacks > 0) {
    char line[128];
    std::snprintf(line, sizeof line, "Release called while %d callback(s) are in progress.", callbacks);
    logContractBreach(line);
  }
#endif
  // The controller holds the last reference to the device manager, whose end
  // stops every session; the adaptor manager goes last, unloading the plug-ins.
  g_pEnumerator.reset();
  g_pDeviceManager.reset();
  g_pController.reset();
  g_pAdaptorManager.reset();
  // VericManager goes last, after the plug-ins are unloaded.
  g_pVericManager.reset();
  // Calling Release when nothing was initialised just resets empty pointers and still returns
  // true.
  return true;
}

DzOsInfo GetOsInfo() {
  // When uname or the parse fails, the Linux type is returned with version 0.
  DzOsInfo info{kOsTypeLinux, 0};
  utsname name{};
  if (uname(&name) != 0) return info;
  unsigned major = 0, minor = 0, patch = 0;
  // Fields that are not parsed stay 0, so "6" alone gives major 6.
  if (std::sscanf(name.release, "%u.%u.%u", &major, &minor, &patch) < 1) return info;
  // Each part takes one byte, with major in the second-lowest byte and the low byte left zero:
  // release "5.15.0" gives 0x000F0500.
  info.osVersion = ((patch & 0xFF) << 24) | ((minor & 0xFF) << 16) | ((major & 0xFF) << 8);
  return info;
}

DzError EnumCameraObjects(IDzEnumCameraObjectInfo** out, std::uint8_t waitTime) {
  // These flags change even when the call then fails for lack of initialisation.
  g_bUseOnlyOne = 0;
  g_bSearchOnAllInterfaces = 1;
  const auto enumerator = g_pEnumerator;
  if (!IsInitialized() || !enumerator) return DzErrorCode::SDK_NotInitialized;
  if (!out) return DzErrorCode::Generic_InvalidParameter;
  *out = nullptr;
  return guarded([&]() -> DzError {
    LjSDKPreferenceManager preferences;
    if (const std::uint32_t stored = preferences.FindWaitTimeEnumration()) {
      // A nonzero stored wait time replaces the argument, cut to its low byte: stored 0x105 gives
      // 5.
      waitTime = static_cast<std::uint8_t>(stored & 0xFF);
    }
    CameraObjectInfoList list;
    const DzError code = enumerator->EnumCameraObjects(list, waitTime, false, true);
    // A failure, or success with no camera found, returns here and leaves *out null, so None with
    // a null *out means nothing was found.
    if (code != DzErrorCode::None || list.empty()) return code;
    // Connection status is filled in before the list moves into the enumeration object.
    enumerator->UpdateConnectionStatus(list);
    *out = new DzEnumCameraObjectInfo(std::move(list));
    return DzErrorCode::None;
  });
}

DzError CreateCameraObjectInfoEthernetConnection(IDzCameraObjectInfo** out, std::uint32_t modelCode,
                                                 std::uint32_t ipv4, const std::uint8_t* mac,
                                                 std::uint32_t sshSupport) {
  // The checks run in this order, so a zero address, a missing MAC or an unknown model is reported
  // even when out is null.
  if (ipv4 == 0) return DzErrorCode::Api_InvalidIpAddress;
  if (!mac) return DzErrorCode::Api_InvalidMacAddress;
  const CameraModelInfo* model = FindCameraModel(modelCode);
  if (!model) return DzErrorCode::Api_OutOfModelList;
  if (!model->ethernetCapable) return DzErrorCode::Api_NotSupportModelOfEthernet;
  if (!out) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&]() -> DzError {
    std::unique_ptr<std::uint8_t[]> record;
    // The builder fills record and returns its byte count, which becomes the id size of the new
    // descriptor.
    const std::uint32_t size =
        LjSDKDeviceManager::CreateCameraObjectInfo_Ether(record, model->modelName, mac, ipv4, modelCode, sshSupport);
    *out = new DzCameraObjectInfo(model->modelName, model->modelName, 0, NetworkIdentifierRecord::kIdType, size,
                                  record.get(), kConnectionTypeIP, kAdaptorNameIP, "Necessary", sshSupport);
    return DzErrorCode::None;
  });
}

DzError CreateCameraObjectInfoUSBConnection(IDzCameraObjectInfo** out, std::uint32_t modelCode,
                                            const std::uint8_t* usbSerial) {
  if (!usbSerial) return DzErrorCode::Api_InvalidSerialNumber;
  const CameraModelInfo* model = FindCameraModel(modelCode);
  if (!model) return DzErrorCode::Api_OutOfModelList;
  if (!model->usbCapable) return DzErrorCode::Api_NotSupportModelOfUSB;
  if (!out) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&]() -> DzError {
    // The serial goes on with an id size of 26 bytes and id type 0, with the model's product id as
    // the USB pid.
    constexpr std::uint32_t kUsbSerialSize = 26;
    *out = new DzCameraObjectInfo(model->modelName, model->modelName, static_cast<std::int16_t>(model->usbPid), 0,
                                  kUsbSerialSize, usbSerial, kConnectionTypeUSB, kAdaptorNameUSB, "", 0);
    return DzErrorCode::None;
  });
}

IDzCameraObjectInfo* CreateCameraObjectInfo(const char* name, const char* model, std::int16_t usbPid,
                                            std::uint32_t idType, std::uint32_t idSize, const std::uint8_t* id,
                                            const char* connectionTypeName, const char* adaptorName,
                                            const char* pairingNecessity, std::uint32_t sshSupport) {
  // This needs no Init, and any exception, not only bad_alloc, yields nullptr.
  try {
    return new DzCameraObjectInfo(name, model, usbPid, idType, idSize, id, connectionTypeName, adaptorName,
                                  pairingNecessity, sshSupport);
  } catch (...) {
    return nullptr;
  }
}

DzError GetFingerprint(IDzCameraObjectInfo* info, char* fingerprint, std::uint32_t* fingerprintSize) {
  const auto adaptorManager = g_pAdaptorManager;
  if (!IsInitialized() || !adaptorManager) return DzErrorCode::SDK_NotInitialized;
  if (!info || !fingerprint || !fingerprintSize) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&]() -> DzError {
    // These checks call the caller's info object, so they sit inside guarded, where any exception
    // becomes a code.
    const char* type = info->GetConnectionTypeName();
    // Only an IP connection, matched case-insensitively, with SSH support exactly 1 can give a
    // fingerprint; anything else reports SSH as not supported.
    if (!type || strcasecmp(type, kConnectionTypeIP) != 0) return DzErrorCode::Connect_SSH_NotSupported;
    if (info->GetSSHsupport() != 1) return DzErrorCode::Connect_SSH_NotSupported;
    const std::uint8_t* id = info->GetId();
    if (!id || info->GetIdSize() < 8) return DzErrorCode::Api_InvalidIpAddress;
    std::uint32_t ipv4 = 0;
    // memcpy reads the address from its place in the record without needing it to be aligned.
    std::memcpy(&ipv4, id + offsetof(NetworkIdentifierRecord, ipv4), sizeof(ipv4));
    std::uint16_t port = info->GetDestinationPortNumber(0);
    // A port of 0 falls back to 22, the SSH default.
    if (port == 0) port = 22;

    char buffer[kFingerprintBufferSize] = {};
    std::uint32_t length = 0;
    // The adaptor manager is given the buffer size and reports through length how many bytes it
    // wrote.
    const DzError code = adaptorManager->GetSshFingerprint(ipv4, buffer, sizeof(buffer), &length, port);
    if (code != DzErrorCode::None) return code;
    // Neither a plug-in that reports more than it was given nor a caller's
    // smaller buffer may make us copy past either end.
    if (length > sizeof(buffer)) length = sizeof(buffer);
    // A zero *fingerprintSize asks for kFingerprintCapacity as the limit.
    const std::uint32_t capacity = *fingerprintSize ? *fingerprintSize : kFingerprintCapacity;
    // When the fingerprint is too long for the caller, nothing is copied and *fingerprintSize
    // keeps its value; for example, 40 bytes against a capacity of 32.
    if (length > capacity) return DzErrorCode::Generic_InvalidParameter;
    std::memcpy(fingerprint, buffer, length);
    *fingerprintSize = length;
    return DzErrorCode::None;
  });
}

DzError EditSDKInfo(std::uint16_t flag) {
  // Only flag 1 is acted on.
  if (flag != 1) return DzErrorCode::Api_Insufficient;
  guarded([]() -> DzError {
    LjSDKPreferenceManager preferences;
    return preferences.DeleteAllGUID();
  });
  return DzErrorCode::None;
}

DzError Connect(IDzCameraObjectInfo* info, IDeviceCallback* callback, DzDeviceHandle* deviceHandle,
                std::uint32_t mode, std::uint32_t reconnecting, const char* userId, const char* userPassword,
                const char* fingerprint, std::uint32_t fingerprintSize, const std::uint16_t* hostName) {
  const auto deviceManager = g_pDeviceManager;
  const auto monitor = g_pVericManager;
  if (!IsInitialized() || !deviceManager) return DzErrorCode::SDK_NotInitialized;
  if (!callback || !deviceHandle) return DzErrorCode::Generic_InvalidParameter;
  // A host name is a run of 16-bit units ended by a zero. The scan reads at most
  // kMaxHostNameUnits+1 units, so the terminator must come within kMaxHostNameUnits units of the
  // start.
  if (hostName) {
    std::size_t units = 0;
    while (units <= LjSDKDeviceManager::kMaxHostNameUnits && hostName[units] != 0) ++units;
    if (units > LjSDKDeviceManager::kMaxHostNameUnits) return DzErrorCode::Generic_InvalidParameter;
  }
  // A null info is accepted only with a nonzero *deviceHandle.
  if (!info && *deviceHandle == 0) return DzErrorCode::Generic_InvalidParameter;
  if (mode > DzSdkControlMode_RemoteTransfer) return DzErrorCode::Generic_InvalidParameter;
  // Credentials that do not fit their fields are refused, never cut.
  if (tooLong(userId, kCredentialFieldSize)) return DzErrorCode::Generic_InvalidParameter;
  // An overlong password has its own code; an overlong user id is only a bad parameter.
  if (tooLong(userPassword, kCredentialFieldSize)) return DzErrorCode::Api_PasswordLengthOverMax;
  if (fingerprintSize > kFingerprintBufferSize) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&]() -> DzError {
    std::shared_ptr<DzCameraObjectInfo> copy;
    // The device manager gets a new DzCameraObjectInfo built from the caller's info, or an empty
    // pointer when info is null.
    if (info) copy = std::make_shared<DzCameraObjectInfo>(*static_cast<const IDzCameraObjectInfo*>(info));
    // reconnecting is narrowed to 0 or 1: only 1 stays 1, so 2 becomes 0.
    return deviceManager->ConnectDevice(copy, callback, deviceHandle, monitor, mode, reconnecting == 1 ? 1 : 0, userId,
                                        userPassword, fingerprint, fingerprintSize, hostName);
  });
}

DzError Disconnect(DzDeviceHandle deviceHandle) {
  const auto deviceManager = g_pDeviceManager;
  if (!IsInitialized() || !deviceManager) return DzErrorCode::SDK_NotInitialized;
  return guarded([&]() -> DzError {
    // The handle check runs inside guarded, so an exception from it is turned into a code too.
    if (!deviceManager->IsValidHandle(deviceHandle)) return DzErrorCode::Generic_InvalidHandle;
    return deviceManager->DisconnectDevice(deviceHandle);
  });
}

DzError ReleaseDevice(DzDeviceHandle deviceHandle) {
  const auto deviceManager = g_pDeviceManager;
  if (!IsInitialized() || !deviceManager) return DzErrorCode::SDK_NotInitialized;
  return guarded([&]() -> DzError {
    if (!deviceManager->IsValidHandle(deviceHandle)) return DzErrorCode::Generic_InvalidHandle;
    return deviceManager->Finalize(deviceHandle);
  });
}

// --- Routed through the controller -------------------------------------------

#define DZSDK_CONTROLLER_OR_NOT_INITIALIZED                                   \
  const auto controller = g_pController;                                      \
  if (!IsInitialized() || !controller) return DzErrorCode::SDK_NotInitialized

DzError GetDeviceProperties(DzDeviceHandle deviceHandle, DzDeviceProperty** properties, std::int32_t* count) {
  // The macro declares the local controller that the lambda uses, and it may return from this
  // function.
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (!properties || !count) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->GetDeviceProperties(deviceHandle, properties, count); });
}

DzError GetSelectDeviceProperties(DzDeviceHandle deviceHandle, std::uint32_t codeCount, const std::uint32_t* codes,
                                  DzDeviceProperty** properties, std::int32_t* count) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  // An empty code list is refused here rather than passed on.
  if (codeCount == 0 || !codes || !properties || !count) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] {
    return controller->GetSelectDeviceProperties(deviceHandle, codeCount, codes, properties, count);
  });
}

DzError ReleaseDeviceProperties(DzDeviceHandle deviceHandle, DzDeviceProperty* properties) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (!properties) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->ReleaseDeviceProperties(deviceHandle, properties); });
}

DzError SetDeviceProperty(DzDeviceHandle deviceHandle, DzDeviceProperty* property) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  // The null test comes first, so GetCode is only called on a real property; codes in the
  // SDK-owned ranges are refused.
  if (!property || reservedPropertyCode(property->GetCode())) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->SetDeviceProperty(deviceHandle, property); });
}

DzError SendCommand(DzDeviceHandle deviceHandle, std::uint32_t commandId, std::uint32_t parameter) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (commandId > kMaxCommandId) return DzErrorCode::Generic_InvalidParameter;
  // Only the low 16 bits of the parameter go on: 0x12345 becomes 0x2345.
  return guarded([&] { return controller->SendCommand(deviceHandle, commandId, parameter & 0xFFFF); });
}

DzError GetDeviceSetting(DzDeviceHandle deviceHandle, std::uint32_t key, std::uint32_t* value) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  // Every value check in validSetting accepts 0, so this admits each key that can be set. It also
  // admits ContentsTransferArrived, which SetDeviceSetting refuses.
  const bool readable = validSetting(key, 0) || key == DzSettingKey_ContentsTransferArrived;
  if (!value || !readable) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->GetDeviceSetting(deviceHandle, key, value); });
}

DzError SetDeviceSetting(DzDeviceHandle deviceHandle, std::uint32_t key, std::uint32_t value) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  // Key and value are checked together; for example, PollingPreset 3 is refused.
  if (!validSetting(key, value)) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->SetDeviceSetting(deviceHandle, key, value); });
}

DzError SetSaveInfo(DzDeviceHandle deviceHandle, const char* folder, const char* prefix, std::int32_t startNumber) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (!folder || !prefix) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->SetSaveInfo(deviceHandle, folder, prefix, startNumber); });
}

DzError GetDateFolderList(DzDeviceHandle deviceHandle, DzMtpFolderInfo** folders, std::uint32_t* count) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (!folders || !count) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->GetDateFolderList(deviceHandle, folders, count); });
}

DzError ReleaseDateFolderList(DzDeviceHandle deviceHandle, DzMtpFolderInfo* folders) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (!folders) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->ReleaseDateFolderList(deviceHandle, folders); });
}

DzError GetContentsHandleList(DzDeviceHandle deviceHandle, std::uint32_t folderHandle, std::uint32_t** handles,
                              std::uint32_t* count) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  // A folder handle of 0 is refused before it reaches the controller.
  if (folderHandle == 0 || !handles || !count) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->GetContentsHandleList(deviceHandle, folderHandle, handles, count); });
}

DzError ReleaseContentsHandleList(DzDeviceHandle deviceHandle, std::uint32_t* handles) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (!handles) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->ReleaseContentsHandleList(deviceHandle, handles); });
}

DzError GetContentsDetailInfo(DzDeviceHandle deviceHandle, std::uint32_t contentHandle, DzMtpContentsInfo* info) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (contentHandle == 0 || !info) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->GetContentsDetailInfo(deviceHandle, contentHandle, info); });
}

DzError GetContentsThumbnailImage(DzDeviceHandle deviceHandle, std::uint32_t contentHandle, DzImageDataBlock* block,
                                  DzFileType* fileType) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (contentHandle == 0 || !block || !fileType) return DzErrorCode::Generic_InvalidParameter;
  *fileType = DzFileType_None;
  // *fileType was set to None beforehand, so it reads None if the controller fails or throws
  // before setting it.
  return guarded([&] { return controller->GetThumbnail(deviceHandle, contentHandle, block, fileType); });
}

DzError PullContentsFile(DzDeviceHandle deviceHandle, std::uint32_t contentHandle, std::uint32_t size,
                         const char* folder, const char* fileName) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  // Only the content handle is checked here; size, folder and fileName reach the controller as
  // given, and the names may be null.
  if (contentHandle == 0) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->RegistGetContents(deviceHandle, contentHandle, size, folder, fileName); });
}

DzError GetLiveViewImage(DzDeviceHandle deviceHandle, DzImageDataBlock* block) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (!block) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->GetLiveViewImage(deviceHandle, block); });
}

DzError GetLiveViewImageInfo(DzDeviceHandle deviceHandle, DzImageInfo* info) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (!info) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->GetLiveViewImageInfo(deviceHandle, info); });
}

DzError GetLiveViewProperties(DzDeviceHandle deviceHandle, DzLiveViewProperty** properties, std::int32_t* count) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (!properties || !count) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->GetLiveViewProperties(deviceHandle, properties, count); });
}

DzError GetSelectLiveViewProperties(DzDeviceHandle deviceHandle, std::uint32_t codeCount, const std::uint32_t* codes,
                                    DzLiveViewProperty** properties, std::int32_t* count) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  // The same checks as GetSelectDeviceProperties: an empty or null code list is refused.
  if (codeCount == 0 || !codes || !properties || !count) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] {
    return controller->GetSelectLiveViewProperties(deviceHandle, codeCount, codes, properties, count);
  });
}

DzError ReleaseLiveViewProperties(DzDeviceHandle deviceHandle, DzLiveViewProperty* properties) {
  DZSDK_CONTROLLER_OR_NOT_INITIALIZED;
  if (!properties) return DzErrorCode::Generic_InvalidParameter;
  return guarded([&] { return controller->ReleaseLiveViewProperties(deviceHandle, properties); });
}

#undef DZSDK_CONTROLLER_OR_NOT_INITIALIZED

}  // namespace DZSDK
