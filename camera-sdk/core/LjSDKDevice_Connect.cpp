// The connect and disconnect sequence of a device session and its property
// loads; all of it runs on the session's worker thread.

#include <strings.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "camera-sdk/core/LjSDKDevice.hpp"
#include "camera-sdk/core/LjSDKDevicePollingThread.hpp"
#include "camera-sdk/core/LjSDKPreferenceManager.hpp"
#include "camera-sdk/core/proxy/PTPProxy3_0.hpp"

namespace DZSDK {

namespace {

// Connections reporting an older proxy version are refused with Connect_Connect.
constexpr std::uint32_t kProxyVersion300 = 300;
// The offset fed back is this base minus the forwarded port; for example a port of 51000 gives 1.
constexpr std::uint16_t kForwardBase = 51001;
// A plug-in error that stops the reconnect retry.
constexpr DzError kMacAddressChanged = 0x820E;

// Camera refusal reasons: 1 gives Connect_FailRejected, 2 gives Connect_FailBusy, and any other
// gives Connect_FailUnspecified.
DzError pairingRefusal(std::uint32_t reason) {
  switch (reason) {
    case 1: return DzErrorCode::Connect_FailRejected;
    case 2: return DzErrorCode::Connect_FailBusy;
    default: return DzErrorCode::Connect_FailUnspecified;
  }
}

// The computer's name as the camera shows it in its pairing dialog.
std::u16string computerName() {
  char name[256] = {};
  // The zeroed buffer and the length minus one keep a terminator even when the name is cut short;
  // a failure yields an empty name.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  std::u16string units;
  // Each byte becomes one UTF-16 unit, with no multibyte decoding.
  for (const char* c = name; *c; ++c) units.push_back(static_cast<unsigned char>(*c));
  return units;
}

}  // namespace

// Prefers the configured host name and falls back to the computer's name; the result is cut to
// kMaxHostNameLength units and copied into a zeroed field, with its length in units.
void LjSDKDevice::fillHostName(ConnectionInfo& request) const {
  std::u16string name;
  {
    std::lock_guard lock(hostNameLock_);
    name.assign(hostName_.begin(), hostName_.end());
  }
  if (name.empty()) {
    name = computerName();
  }
  if (name.size() > ConnectionInfo::kMaxHostNameLength) name.resize(ConnectionInfo::kMaxHostNameLength);
  std::memset(request.hostName, 0, sizeof request.hostName);
  std::memcpy(request.hostName, name.data(), name.size() * sizeof(char16_t));
  request.hostNameLength = static_cast<std::uint16_t>(name.size());
}

IDeviceConnection* LjSDKDevice::callPluginConnect(ConnectionInfo* request, std::uint16_t portOffset) {
  if (!functions_.connect) return nullptr;
  ConnectionInfo* info = request;
  // The plug-in gets a copy of the record, so record_ cannot be changed by it.
  CameraObjectInfo record = record_;
  return functions_.connect(&record, &coreInfo_, &info, mode_, userName_, password_, fingerprint_,
                            fingerprintLength_, portOffset);
}

DzError LjSDKDevice::Connect() {
  log_.OutputLjLogFile(4, "[SDKDev] Start Connect.");
  bool connected = false;
  DzError result;
  {
    std::lock_guard lock(sessionLock_);
    result = connectLocked(connected);
  }
  // The callback object hears of the connection outside the session lock.
  if (connected) {
    OnConnected(DeviceConnectionVersion_RemoteSDK);
    log_.OutputLjLogFile(4, "Connect Success.");
  }
  log_.OutputLjLogFile(4, "Connect End.");
  return result;
}

// Resets the property store to the session's own four properties, asks the plug-in for a
// connection, checks pairing and proxy version, then builds and publishes the proxy; any failure
// releases the connection.
DzError LjSDKDevice::connectLocked(bool& connected) {
  connecting_.store(true);
  properties_.InitialDevPropList(mode_);

  ConnectionInfo request{};
  request.tcpWindowSize = -1;
  std::string appGuid;
  bool pairingExpected = false;
  const bool isIp = strcasecmp(record_.connectionTypeName, "IP") == 0;
  IDeviceConnection* connection = nullptr;
  // An existing proxy marks a reconnect: it sets firstConnect to 0, allows one retry and keeps the
  // result from becoming Connect_Cancel.
  const bool reconnection = proxy() != nullptr;

  // Without a descriptor no connection is attempted and the result is an error.
  if (descriptor_) {
    LjSDKPreferenceManager preferences;
    appGuid = preferences.getAppGUID();
    request.appGuid = appGuid.c_str();
    fillHostName(request);
    request.tcpWindowSize = static_cast<std::int32_t>(preferences.FindTCPWindowSize());
    request.firstConnect = reconnection ? 0 : 1;

    if (IDeviceConnection* left = connection_.load()) {
      log_.OutputLjLogFile(4, "[SDKDev] Relase device for connect.");
      // connection_ is cleared only when the plug-in reports the release succeeded.
      if (functions_.release && functions_.release(&left)) connection_.store(nullptr);
    }
    pairingExpected = record_.pairingNecessity[0] != '\0' && strcasecmp(record_.pairingNecessity, "Necessary") == 0;
    log_.OutputLjLogFile(4, "SDKDev] Pairing necessity = %d", pairingExpected ? 1 : 0);

    // A port offset is taken only for SSH-capable records whose third destination port is 15740,
    // and only if the callback is set.
    const std::uint16_t portOffset =
        (record_.sshSupport == 1 && destinationPorts_[2] == 15740 && takePortOffset_) ? takePortOffset_() : 0;
    connection = callPluginConnect(&request, portOffset);
    // A reconnect retries once after a wait that retryInterrupt_ can cut short; a changed MAC
    // address or a cancel skips the retry.
    if (!connection && reconnection) {
      if (request.error == kMacAddressChanged) {
        log_.OutputLjLogFile(4, "[SDKDev] MAC address changed. Not retry Connect.");
      } else if (cancelled_.load()) {
        log_.OutputLjLogFile(4, "[SDKDev] Connection canceled. Not retry Connect.");
      } else {
        log_.OutputLjLogFile(4, "[SDKDev] Retry Connect.");
        LjClock::Get().Sleep(1000, retryInterrupt_.load());
        request.error = 0;
        connection = callPluginConnect(&request, portOffset);
      }
    }
  }

  DzError result = connection ? DzErrorCode::None
                              : (!reconnection && cancelled_.load() ? DzErrorCode::Connect_Cancel
                                                                    : DzErrorCode::Connect_Connect);
  // Any error the plug-in reports replaces the result, even when it returned a connection; that
  // connection is then released below.
  if (request.error != 0) result = request.error;
  log_.OutputLjLogFile(4, "[SDKDev] Connect error info: error %d", static_cast<int>(result));

  if (result == DzErrorCode::None && pairingExpected) {
    log_.OutputLjLogFile(4, "Camera GUID %.36s", request.cameraGuid);
    if (request.accepted != 0) {
      // strnlen bounds the GUID to its field, which need not hold a terminator.
      std::string guid(request.cameraGuid, strnlen(request.cameraGuid, sizeof request.cameraGuid));
      LjSDKPreferenceManager().InsertCameraGUID(guid, 1);
      log_.OutputLjLogFile(4, "[SDKDev] Insert camera inro.");
    } else {
      // A camera that did not accept this computer never counts as connected.
      log_.OutputLjLogFile(4, "[SDKDev] Connect error from camera: reason %d", static_cast<int>(request.rejectReason));
      result = pairingRefusal(request.rejectReason);
    }
  }

  if (result == DzErrorCode::None && connection) {
    log_.OutputLjLogFile(4, "[SDKDev] Connect post processing.");
    // The old proxy is dropped before the new one is built.
    setProxy(nullptr);
    if (record_.sshSupport == 1) {
      std::uint16_t ports[4] = {0, 0, 0, 0};
      std::uint32_t count = 4;  // the array's capacity
      if (connection->GetForwardingPortNumbersArray(ports, &count)) {
        // Element 0 keeps its value; only ports 1 to 3 take the forwarded numbers.
        for (int i = 1; i < 4; ++i) destinationPorts_[i] = ports[i];
        if (feedbackPortOffset_) feedbackPortOffset_(static_cast<std::uint16_t>(kForwardBase - destinationPorts_[2]));
      }
    }
    std::uint32_t version = record_.proxyVersionSeed;
    // The record's seed is replaced by whatever version the connection reports.
    connection->RefProxyVersion(version);
    log_.OutputLjLogFile(4, "[SDKDev] Connect PTP version: %d", static_cast<int>(version));
    if (version < kProxyVersion300) {
      log_.OutputLjLogFile(4, "[SDKDev] Connect Error.");
      linkState_.store(0);
      result = DzErrorCode::Connect_Connect;
    }
  }

  if (result != DzErrorCode::None) {
    // A connection the session cannot use goes back to the plug-in now.
    if (connection && functions_.release) functions_.release(&connection);
    connecting_.store(false);
  } else {
    // The proxy is fully set up, with handler, timing and device info, before connection_ and the
    // proxy are published, so other threads never see it half built.
    auto created = std::make_shared<PTPProxy3_0>(functions_.connect, functions_.release, connection, &log_);
    proxyVersion_.store(kProxyVersion300);
    proxyConnection_.store(connectionOfCaller());
    created->SetEventHandler(this, &LjSDKDevice::handleEventCallback);
    LjPollingIntervalSettings timing = KeepAllPollingIntervalSettings();
    created->GetCoreSettings(&timing, mode_);
    {
      std::lock_guard threads(threadsLock_);
      if (worker_) {
        worker_->SetPollingIntervalSettings(timing);
        worker_->SetReconnectFlag(reconnecting_.load());
      }
    }
    if (const std::uint32_t partial = LjSDKPreferenceManager().FindPartialBufferSize()) captureChunkSize_ = partial;
    created->SetVenderCodeVersion(connection->RefVenderCodeVersion());
    created->SetModelInfo(record_.model, record_.usbPid);
    created->RefDeviceInfo();
    created->RefExtDeviceInfo();
    if (created->SetRemoteSDKInfo() != DzErrorCode::None) log_.OutputLjLogFile(4, "SetRemoteSDKInfo Unsuccess.");
    connection_.store(connection);
    setProxy(created);
    if (mode_ == DzSdkControlMode_ContentsTransfer) {
      // The worker enters transfer mode later, when it runs this queued command through
      // doSetContentsTransferMode.
      queueInternalCommand(kInternalContentsTransferMode, 1);
    } else {
      // The S1 and S2 properties are created only when the camera lists their extended codes.
      if (created->IsExistSDIExtDeviceCode(0xD2C1)) created->CreateDevicePropertyS1();
      if (created->IsExistSDIExtDeviceCode(0xD2C2)) created->CreateDevicePropertyS2();
    }
    linkState_.store(0);
    connecting_.store(false);
    connected = true;
  }

  // IP failures are reported more precisely: with pairing, reasons 1 to 3 map through
  // pairingRefusal, so 2 gives Connect_FailBusy, and any other reason gives Connect_ConnectIP.
  if (result == DzErrorCode::Connect_Connect && isIp) {
    result = pairingExpected ? (request.rejectReason >= 1 && request.rejectReason <= 3
                                    ? pairingRefusal(request.rejectReason)
                                    : DzErrorCode::Connect_ConnectIP)
                             : DzErrorCode::Connect_ConnectIP;
  }
  {
    std::lock_guard lock(partialBufferLock_);
    // An unset partial buffer size defaults to 1 for IP and 0 otherwise, on failure as well as
    // success.
    if (partialBufferSize_ == kPartialBufferUnset) partialBufferSize_ = isIp ? 1 : 0;
  }
  return result;
}

// Clears the transfer status properties and the command queue so nothing queued is sent after the
// disconnect; ports return to their defaults, and credentials are wiped only on request.
DzError LjSDKDevice::DisConnect(bool clearCredentials) {
  auto current = proxy();
  if (!current) return DzErrorCode::Generic_Unknown;
  std::lock_guard lock(sessionLock_);
  properties_.UpdateSdkProperty(kPropContentsTransferStatus, 0, 0);
  properties_.UpdateSdkProperty(kPropContentsTransferCancelEnableStatus, 0, 0);
  properties_.UpdateSdkProperty(kPropContentsTransferProgress, 0, 0);
  commandQueue_->clear();
  DzError result;
  {
    // A cancel from another thread must not reach the connection while the
    // plug-in frees it.
    std::lock_guard releasing(connectionReleaseLock_);
    result = current->DisConnect();
    // connection_ takes whatever connection the proxy still reports after disconnecting.
    connection_.store(current->GetConnection());
  }
  std::memcpy(destinationPorts_, kDefaultPorts, sizeof destinationPorts_);
  if (clearCredentials) {
    std::memset(userName_, 0, sizeof userName_);
    std::memset(password_, 0, sizeof password_);
    std::memset(fingerprint_, 0, sizeof fingerprint_);
    fingerprintLength_ = 0;
  }
  return result;
}

void LjSDKDevice::SetCancelReceiveRetry() {
  log_.OutputLjLogFile(4, "Called SetCancelReceiveRetry on LjSDKDevice.");
  // Takes the same lock DisConnect holds while releasing, so the cancel waits until the release is
  // done.
  std::lock_guard releasing(connectionReleaseLock_);
  if (auto current = proxy()) current->SetCancelReceiveRetry();
}

// Reads every property of the given kind and loads it into the store; on success the return value
// carries the load's change flags, which are 0 when nothing changed or the list was empty.
DzError LjSDKDevice::doLoadDeviceProperties(std::uint32_t kind, std::uint32_t& count, std::uint32_t& liveViewCount,
                                            bool /*skipRestriction*/) {
  auto current = proxy();
  if (!current) return DzErrorCode::Generic_Unknown;
  std::lock_guard lock(sessionLock_);
  PTPPropertyList list;
  PTPLiveViewPropertyList liveView;
  const DzError read = current->GetAllProperties(kind, &list, &liveView);
  if (read != DzErrorCode::None) {
    // The lists are handed back to the proxy on failure as well.
    current->ReleaseDeviceProperties(&list, &liveView);
    return read;
  }
  // Virtual properties are added only on a kind-0 load outside transfer mode.
  if (kind == 0 && mode_ != DzSdkControlMode_ContentsTransfer) createVirtualProperties(*current);
  std::uint32_t flags = 0;
  if (!list.empty()) {
    properties_.LoadDeviceProperties(list, flags, current->GetForceEnableFlag(), nullptr);
    // count becomes the size of the whole list, not the number changed, and is left untouched when
    // nothing changed.
    if (flags & LjSDKDevicePropertyCore::kDevicePropertiesChanged) count = static_cast<std::uint32_t>(list.size());
    if (flags & LjSDKDevicePropertyCore::kLiveViewPropertiesChanged) {
      liveViewCount = static_cast<std::uint32_t>(liveView.size());
    }
  }
  current->ReleaseDeviceProperties(&list, &liveView);
  return flags;
}

// Camera control codes that the caller reaches as properties.
void LjSDKDevice::createVirtualProperties(PTPProxy3_0& proxy) {
  struct Row {
    std::uint16_t controlCode;
    std::uint32_t code;
    std::uint32_t dataType;
    std::int64_t minimum;
    std::int64_t maximum;
  };
  // Each row maps a camera control code to a property code; type 0x5002 is a 2-byte signed range,
  // so the first row allows -30 to 30.
  static constexpr Row kRows[] = {
      {0xD2EC, 0x15B, 0x5002, -30, 30},       {0xF003, 0x303, 0x5002, -32767, 32767},
      {0xD2E3, 0x32F, 0x5002, -32768, 32767}, {0xD2F0, 0x330, 0x5002, -1, 1},
      {0xD2DD, 0x126, 0x1001, 0, 0},          {0xD2EF, 0x15F, 0x1001, 0, 0},
      {0xF004, 0x304, 0x5002, -32767, 32767}, {0xF000, 0x162, 0x5002, -32768, 32767},
      {0xD2ED, 0x15E, 0x5002, -198, 198},     {0xD2E1, 0x50B, 3, 0, 0},
      {0xD2E4, 0x193, 3, 0, 0},               {0xD2DC, 0x121, 3, 0, 0},
      {0xD314, 0x249, 0xFFFF, 0, 0},
  };
  for (const Row& row : kRows) {
    if (proxy.IsExistSDIExtDeviceCode(row.controlCode)) {
      // A row is added only when the camera lists its control code, and the step is always 1.
      properties_.CreateVirtualDevicePropertyCommon(row.code, row.dataType, row.minimum, row.maximum, 1);
    }
  }
}

}  // namespace DZSDK
