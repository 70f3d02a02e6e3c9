/*
 * Drives camera discovery across the loaded adaptor plug-ins. Each plug-in's enumerate function
 * fills an array of camera records. These are logged, filtered by connection type and model,
 * wrapped as DzCameraObjectInfo, and the array goes back to the plug-in's release function. The
 * plug-in list is loaded in the constructor and loaded again whenever it is found empty. Connect
 * lookups match a descriptor's adaptor name against plug-in names without regard to case.
 */
#include "camera-sdk/core/LjSDKAdaptorManager.hpp"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "camera-sdk/core/CameraModelTable.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"

namespace DZSDK {

namespace {

constexpr std::uint32_t kLogGeneral = 0x1;
// Enabled by the general bit alone, since IsEnabled masks to the low 24 bits; the extra clock bit
// adds the clock time to the prefix when the settings have it too.
constexpr std::uint32_t kLogSearchStart = 0x2000001;
// Inside kAdaptorBits, so this line gets the adaptor tag and needs that bit in the settings.
constexpr std::uint32_t kLogAdaptorError = 0x1000;

// Record fields are fixed-size char arrays that need not end in a zero; strnlen stops at the end
// of the array.
std::string field(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

bool sameNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

}  // namespace

LjSDKAdaptorManager::LjSDKAdaptorManager() { loader_.LoadAllPlugins(plugins_); }

LjSDKAdaptorManager::~LjSDKAdaptorManager() = default;

void LjSDKAdaptorManager::SetLogSettings(std::uint32_t settings) {
  log_.SetDeviceId(0);
  log_.SetLogSettings(settings);
}

std::uint32_t LjSDKAdaptorManager::GetPluginList(PluginHandleList& out) const { return loader_.LoadAllPlugins(out); }

bool LjSDKAdaptorManager::IsSupportContentsTransferMode(VoDederorType, const char* modelName) const {
  return modelName && IsContentsTransferModelName(modelName);
}

void LjSDKAdaptorManager::logRecord(const CameraObjectInfo& record) const {
  if (!log_.IsEnabled(kLogGeneral)) return;
  const std::string type = field(record.connectionTypeName, sizeof(record.connectionTypeName));
  log_.OutputLjLogFile(kLogGeneral, "  * Camera model name = %s", field(record.model, sizeof(record.model)).c_str());
  // Any type other than USB logs the network fields; only USB logs the id and the product id.
  if (!sameNoCase(type, kConnectionTypeUSB)) {
    log_.OutputLjLogFile(kLogGeneral, "   * Camera guid = %s", field(record.guid, sizeof(record.guid)).c_str());
    log_.OutputLjLogFile(kLogGeneral, "   * Camera pairing info = %s",
                         field(record.pairingNecessity, sizeof(record.pairingNecessity)).c_str());
    log_.OutputLjLogFile(kLogGeneral, record.sshSupport == 1 ? "   * SSH Support info = Enable"
                                                             : "   * SSH Support info = Disable");
    return;
  }
  // The id is a byte buffer of idSize bytes, printed up to its first zero byte or idSize bytes.
  if (record.id && record.idSize) {
    const std::string id(reinterpret_cast<const char*>(record.id), strnlen(reinterpret_cast<const char*>(record.id), record.idSize));
    log_.OutputLjLogFile(kLogGeneral, "   * Camera id = %s", id.c_str());
  }
  // Only the low 16 bits of usbPid are printed, e.g. 0xccc.
  log_.OutputLjLogFile(kLogGeneral, "   * Camera usbpid = %#x", static_cast<unsigned>(static_cast<std::uint16_t>(record.usbPid)));
}

bool LjSDKAdaptorManager::IsSupportedRecord(const CameraObjectInfo& record, std::size_t usbPluginCount) const {
  const std::string type = field(record.connectionTypeName, sizeof(record.connectionTypeName));
  if (type.empty()) return false;
  const std::string model = field(record.model, sizeof(record.model));
  if (sameNoCase(type, kConnectionTypeUSB)) {
    const auto pid = static_cast<std::uint16_t>(record.usbPid);
    // With both USB plug-ins present, the two oldest models belong to ours alone.
    if (usbPluginCount == 2 && (pid == 0x0CCC || pid == 0x0C43) &&
        !sameNoCase(field(record.adaptorName, sizeof(record.adaptorName)), kAdaptorNameUSB)) {
      return false;
    }
    return IsUsbProductId(pid);
  }
  if (sameNoCase(type, kConnectionTypeIP)) {
    // Network records are kept when the model contains "VME-FX6", a case-sensitive substring
    // match, or is a listed Ethernet model.
    return model.find("VME-FX6") != std::string::npos || IsEthernetModelName(model);
  }
  return true;
}

void LjSDKAdaptorManager::filterRecords(const CameraObjectInfo* records, std::uint32_t count,
                                        std::size_t usbPluginCount, CameraObjectInfoList& out) {
  for (std::uint32_t i = 0; i < count; ++i) {
    const CameraObjectInfo& record = records[i];
    // A blank type skips the record before it is logged; IsSupportedRecord would reject it anyway.
    if (record.connectionTypeName[0] == '\0') continue;
    logRecord(record);
    // Each kept record is wrapped in its own shared object before the plug-in's array is released.
    if (IsSupportedRecord(record, usbPluginCount)) out.push_back(std::make_shared<DzCameraObjectInfo>(record, 0));
  }
}

std::uint32_t LjSDKAdaptorManager::EnumCameraObjects(CameraObjectInfoList& out, std::uint8_t waitTime, bool,
                                                     bool flag) {
  log_.OutputLjLogFile(kLogSearchStart, "Enum camera, timeout of serch devices = %d", waitTime);
  if (plugins_.empty()) {
    // No plug-in in the bundle finds no camera; that is no failure.
    loader_.LoadAllPlugins(plugins_);
    if (plugins_.empty()) return DzErrorCode::None;
  }
  // Counted once over all plug-ins, matching the USB type without regard to case.
  // IsSupportedRecord uses the count to settle which USB plug-in owns the two oldest products.
  const auto usbPluginCount = static_cast<std::size_t>(std::count_if(
      plugins_.begin(), plugins_.end(), [](const auto& plugin) { return sameNoCase(plugin->GetConnectionType(), kConnectionTypeUSB); }));

  for (const auto& plugin : plugins_) {
    if ((log_.GetLogSettings() & kLogGeneral) && plugin->GetGetAdaptorNameFunc()) {
      log_.OutputLjLogFile(kLogGeneral, "* Adapter Name = %s", plugin->ReadAdaptorName().c_str());
    }
    AdaptorEnumCameraObjectsFunc enumerate = plugin->GetEnumCameraObjectsFunc();
    if (!enumerate) continue;
    CameraObjectInfo* records = nullptr;
    // Each plug-in allocates its own record array. flag is passed as 1 or 0, with the log settings
    // so the plug-in logs by the same bits.
    const std::uint32_t count = enumerate(&records, waitTime, flag ? 1 : 0, log_.GetLogSettings());
    log_.OutputLjLogFile(kLogGeneral, " * Count of enumerated devices = %d", static_cast<int>(count));
    // A plug-in that reports no records, or a count with a null array, is not asked to release
    // anything.
    if (count == 0 || !records) continue;
    filterRecords(records, count, usbPluginCount, out);
    // Records go back only to the plug-in that made them, and only when it exports a release
    // function.
    if (AdaptorReleaseEnumFunc releaseEnum = plugin->GetReleaseEnumFunc()) releaseEnum(records, count);
  }
  return DzErrorCode::None;
}

std::uint32_t LjSDKAdaptorManager::getEnumInfoOnAdaptor(const std::shared_ptr<LjSDKPluginHandle>& plugin,
                                                        std::uint8_t waitTime, bool flag, CameraObjectInfoList& out) {
  // Unlike EnumCameraObjects, this asks one plug-in and applies no model filter. It fails when the
  // release function is missing, since the array could not be handed back.
  if (!plugin || !plugin->GetEnumCameraObjectsFunc() || !plugin->GetReleaseEnumFunc()) {
    return DzErrorCode::Adaptor_EnumDevice;
  }
  CameraObjectInfo* records = nullptr;
  const std::uint32_t count = plugin->GetEnumCameraObjectsFunc()(&records, waitTime, flag ? 1 : 0, log_.GetLogSettings());
  if (count == 0 || !records) return DzErrorCode::None;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (records[i].connectionTypeName[0] != '\0') out.push_back(std::make_shared<DzCameraObjectInfo>(records[i], 0));
  }
  plugin->GetReleaseEnumFunc()(records, count);
  return DzErrorCode::None;
}

std::uint32_t LjSDKAdaptorManager::FindConnectAndDisconnectFuncPointer(
    const std::shared_ptr<DzCameraObjectInfo>& descriptor, ConnectFunctions& functions) {
  // Reloads as EnumCameraObjects does, but here no plug-in is a failure, since there is nothing to
  // connect through.
  if (plugins_.empty()) {
    loader_.LoadAllPlugins(plugins_);
    if (plugins_.empty()) return DzErrorCode::Generic_Unknown;
  }
  if (!descriptor) return DzErrorCode::Generic_Unknown;
  for (const auto& plugin : plugins_) {
    if (!plugin->GetGetAdaptorNameFunc()) continue;
    // Plug-ins without a name function can't be matched and are skipped; the first name match
    // wins.
    if (strcasecmp(plugin->ReadAdaptorName().c_str(), descriptor->GetAdaptorName()) != 0) continue;
    functions.connect = plugin->GetConnectFunc();
    functions.release = plugin->GetReleaseConnectionFunc();
    functions.cancel = plugin->GetCancelConnectionFunc();
    // functions is filled even when Connect_Unknown is returned, so a caller can see which pointer
    // is null.
    functions.plugin = plugin;
    if (!functions.connect || !functions.release || !functions.cancel) return DzErrorCode::Connect_Unknown;
    return DzErrorCode::None;
  }
  return DzErrorCode::Generic_Unknown;
}

// This form drops the plug-in handle; the bare pointers then rely on plugins_ still holding the
// plug-in.
std::uint32_t LjSDKAdaptorManager::FindConnectAndDisconnectFuncPointer(
    const std::shared_ptr<DzCameraObjectInfo>& descriptor, AdaptorConnectFunc& connect,
    AdaptorReleaseConnectionFunc& release, AdaptorCancelConnectionFunc& cancel) {
  ConnectFunctions functions;
  const std::uint32_t code = FindConnectAndDisconnectFuncPointer(descriptor, functions);
  connect = functions.connect;
  release = functions.release;
  cancel = functions.cancel;
  return code;
}

std::uint32_t LjSDKAdaptorManager::GetSshFingerprint(std::uint32_t ipv4, char* buffer, std::uint32_t size,
                                                     std::uint32_t* length, std::uint16_t port) {
  std::shared_ptr<LjSDKPluginHandle> plugin;
  // The network plug-in is loaded by connection type through the loader, not looked up in
  // plugins_, and a failure code goes to the caller unchanged.
  const std::uint32_t code = loader_.LoadPluginByConnectionType(kConnectionTypeIP, plugin);
  if (code != DzErrorCode::None) return code;
  AdaptorGetFingerprintFunc getFingerprint = plugin->GetGetFingerprintFunc();
  if (!getFingerprint) return DzErrorCode::Connect_SSH_GetFingerprintFailed;
  const std::uint32_t result = getFingerprint(ipv4, port, buffer, size, length, log_.GetLogSettings());
  // Logged only on failure; the plug-in's code is returned as it is.
  if (result != DzErrorCode::None) log_.OutputLjLogFile(kLogAdaptorError, "GetFingerprintFunc() error.");
  return result;
}

}  // namespace DZSDK
