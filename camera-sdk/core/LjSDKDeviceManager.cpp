/*
 * Keeps the table of camera sessions behind one lock, hands out handles, and decides whether a
 * connect request starts a new session, restarts a known one, or replaces an idle session for the
 * same camera. Network cameras are matched by the MAC inside their identifier record, and USB
 * cameras by identifier text and product id. Session threads are always stopped outside the lock.
 * A session removed from inside one of its own threads is only told to stop and parked in
 * retired_, and a later call from outside every session, or the destructor, joins it. A shared
 * wrapping counter also hands out destination port offsets to sessions through callbacks.
 */
#include "camera-sdk/core/LjSDKDeviceManager.hpp"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "camera-sdk/core/LjSessionThread.hpp"
#include "camera-sdk/include/DZSDK/NetworkIdentifierRecord.hpp"

namespace DZSDK {

namespace {

// Default factory; SetSessionFactory falls back to it when given null.
std::shared_ptr<LjSDKDevice> makeFrontSession(LjSDKDeviceSetup setup) {
  return std::make_shared<LjSDKDevice>(std::move(setup));
}

// Atomic so that a factory swap and a concurrent ConnectDevice never see a torn pointer.
std::atomic<LjSDKDeviceManager::SessionFactory> g_sessionFactory{&makeFrontSession};

// A null type name counts as not IP; the match ignores case, so "ip" also qualifies.
bool isIp(const char* type) { return type && strcasecmp(type, "IP") == 0; }

VoDederorType kindOf(const CameraObjectInfo& record) {
  return isIp(record.connectionTypeName) ? VoDederorType_Network : VoDederorType_Other;
}

// Network cameras are the same camera when their MAC addresses match.
std::string macKey(const std::uint8_t* id, std::uint32_t idSize) {
  // A null identifier, or one too short to reach the MAC field, yields an empty key, which
  // SearchDeviceHandle treats as "no match possible".
  if (!id || idSize < NetworkIdentifierRecord::kMinAddressSize) return {};
  // Twelve hex digits plus the terminator.
  char key[13] = {};
  const std::uint8_t* m = id + offsetof(NetworkIdentifierRecord, mac);
  std::snprintf(key, sizeof(key), "%02X%02X%02X%02X%02X%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  return key;
}

// The text ends at the first NUL or after idSize bytes, whichever comes first, so an unterminated
// identifier is never over-read.
std::string idText(const std::uint8_t* id, std::uint32_t idSize) {
  if (!id) return {};
  return std::string(reinterpret_cast<const char*>(id), strnlen(reinterpret_cast<const char*>(id), idSize));
}

// Counts up to limit+1 units, so the caller can tell "too long" (a result above limit) from
// "fits". With limit 3 and "abcd", the result is 4 and the name is rejected.
std::size_t unitCount(const std::uint16_t* text, std::size_t limit) {
  std::size_t n = 0;
  while (n <= limit && text[n] != 0) ++n;
  return n;
}

}  // namespace

// The first handle given out is 1, because ConnectDevice adds 1 to the value before the increment;
// 0 stays free to mean "no handle".
std::atomic<DzDeviceHandle> LjSDKDeviceManager::lastHandle_{0};

LjSDKDeviceManager::LjSDKDeviceManager(std::shared_ptr<LjSDKAdaptorManager> adaptorManager)
    : adaptorManager_(std::move(adaptorManager)) {}

LjSDKDeviceManager::~LjSDKDeviceManager() {
  // Sessions are moved out under the lock and stopped after it is released, so a session calling
  // back into the manager while stopping cannot block on lock_.
  std::vector<std::shared_ptr<LjSDKDevice>> sessions;
  {
    std::lock_guard lock(lock_);
    sessions.swap(sessions_);
    sessions.insert(sessions.end(), retired_.begin(), retired_.end());
    retired_.clear();
  }
  // Every thread of every session is joined here, and the sessions end with
  // this manager: after Release nothing of theirs runs or calls back.
  for (const auto& session : sessions) {
    session->Retire();
    session->StopThreadForDisConnect();
    session->Finalize();
  }
}

void LjSDKDeviceManager::endRemovedSession(std::shared_ptr<LjSDKDevice> session) {
  // Joining a session thread from a session thread could end up waiting on itself.
  if (LjSessionThread::OnAnySessionThread()) {
    // Called back from inside a session: its threads cannot be joined here.
    // They are told to end, and the session stays with this manager until a
    // call from outside every session (or Release) joins them.
    session->CancelThreadsForDisConnect();
    session->Finalize();
    std::lock_guard lock(lock_);
    retired_.push_back(std::move(session));
    return;
  }
  // From outside all sessions the join is allowed, and earlier parked sessions are joined in the
  // same pass.
  session->StopThreadForDisConnect();
  session->Finalize();
  reapRetired();
}

void LjSDKDeviceManager::reapRetired() {
  // A session thread never joins anything; the parked sessions wait for the next outside call.
  if (LjSessionThread::OnAnySessionThread()) return;
  std::vector<std::shared_ptr<LjSDKDevice>> retired;
  {
    std::lock_guard lock(lock_);
    // Parked sessions already had Finalize called when they were parked, so only the join is left
    // here.
    retired.swap(retired_);
  }
  for (const auto& session : retired) session->StopThreadForDisConnect();
}

void LjSDKDeviceManager::SetSessionFactory(SessionFactory factory) noexcept {
  g_sessionFactory.store(factory ? factory : &makeFrontSession);
}

bool LjSDKDeviceManager::credentialsIncomplete(std::uint32_t sshSupport, const char* userId, const char* userPassword,
                                               const char* fingerprint, std::uint32_t fingerprintSize) {
  // Credentials are required only when the camera reports sshSupport == 1; any other value skips
  // the check.
  if (sshSupport != 1) return false;
  auto empty = [](const char* text) { return !text || text[0] == '\0'; };
  return empty(userId) || empty(userPassword) || empty(fingerprint) || fingerprintSize == 0;
}

// Caller must hold lock_. Handle 0 never matches, even if some session reports 0.
std::shared_ptr<LjSDKDevice> LjSDKDeviceManager::findLocked(DzDeviceHandle handle) const {
  if (handle == 0) return nullptr;
  for (const auto& session : sessions_) {
    if (session->GetHandle() == handle) return session;
  }
  return nullptr;
}

// Only fully connected sessions count; sessions still connecting do not count against
// kMaxConnectedSessions.
std::uint16_t LjSDKDeviceManager::connectedCountLocked(VoDederorType isNetwork) const {
  std::uint16_t count = 0;
  for (const auto& session : sessions_) {
    if (session->IsConnect() && kindOf(session->GetCameraObjectInfo()) == isNetwork) ++count;
  }
  return count;
}

// Reconnects the existing session for a handle instead of creating a new one.
DzError LjSDKDeviceManager::restart(IDeviceCallback* callback, DzDeviceHandle handle, std::uint32_t mode,
                                    std::uint32_t reconnecting, const char* userId, const char* userPassword,
                                    const char* fingerprint, std::uint32_t fingerprintSize,
                                    const std::uint16_t* hostName) {
  std::shared_ptr<LjSDKDevice> session;
  {
    std::lock_guard lock(lock_);
    session = findLocked(handle);
    if (!session) return DzErrorCode::Generic_InvalidHandle;
    // The checks run in order: already connected, then busy, then the limit, then mode support,
    // then credentials, so the first failing one decides the result.
    if (session->IsConnect()) return DzWarningCode::Connect_Already;
    if (session->IsConnecting()) return DzErrorCode::Connect_FailBusy;
    const CameraObjectInfo& record = session->GetCameraObjectInfo();
    if (connectedCountLocked(kindOf(record)) >= kMaxConnectedSessions) return DzWarningCode::Connect_OverLimitOfDevice;
    if (mode == DzSdkControlMode_ContentsTransfer &&
        !adaptorManager_->IsSupportContentsTransferMode(kindOf(record), record.model)) {
      return DzErrorCode::Connect_ContentsTransfer_NotSupported;
    }
    if (credentialsIncomplete(record.sshSupport, userId, userPassword, fingerprint, fingerprintSize)) {
      return DzErrorCode::Connect_SSH_InvalidParameter;
    }
    session->SetHostName(hostName);
    // Marked while still under the lock, so a concurrent restart of the same handle gets
    // Connect_FailBusy.
    session->MarkConnecting();
  }
  // Threads of the earlier start are joined inside; no lock may be held.
  return session->StartThreadForConnect(callback, mode, reconnecting, userId, userPassword, fingerprint,
                                        fingerprintSize);
}

DzError LjSDKDeviceManager::ConnectDevice(const std::shared_ptr<DzCameraObjectInfo>& descriptor,
                                          IDeviceCallback* callback, DzDeviceHandle* deviceHandle,
                                          const std::shared_ptr<VericManager>& monitor, std::uint32_t mode,
                                          std::uint32_t reconnecting, const char* userId, const char* userPassword,
                                          const char* fingerprint, std::uint32_t fingerprintSize,
                                          const std::uint16_t* hostName) {
  // Rejects an over-long host name before any other check, including on the restart path.
  if (hostName && unitCount(hostName, kMaxHostNameUnits) > kMaxHostNameUnits) {
    return DzErrorCode::Generic_InvalidParameter;
  }
  if (!deviceHandle) return DzErrorCode::Generic_InvalidParameter;
  // Joins sessions parked by earlier callbacks before any new threads start.
  reapRetired();
  // A nonzero handle passed in means "restart this session", and the descriptor is then ignored.
  if (*deviceHandle != 0) {
    return restart(callback, *deviceHandle, mode, reconnecting, userId, userPassword, fingerprint, fingerprintSize,
                   hostName);
  }
  if (!descriptor) return DzErrorCode::Generic_Unknown;
  const VoDederorType isNetwork = isIp(descriptor->GetConnectionTypeName()) ? VoDederorType_Network
                                                                            : VoDederorType_Other;
  {
    std::lock_guard lock(lock_);
    if (connectedCountLocked(isNetwork) >= kMaxConnectedSessions) return DzWarningCode::Connect_OverLimitOfDevice;
  }
  if (mode == DzSdkControlMode_ContentsTransfer &&
      !adaptorManager_->IsSupportContentsTransferMode(isNetwork, descriptor->GetModel())) {
    return DzErrorCode::Connect_ContentsTransfer_NotSupported;
  }
  if (credentialsIncomplete(descriptor->GetSSHsupport(), userId, userPassword, fingerprint, fingerprintSize)) {
    return DzErrorCode::Connect_SSH_InvalidParameter;
  }
  LjSDKAdaptorManager::ConnectFunctions functions;
  const DzError found = adaptorManager_->FindConnectAndDisconnectFuncPointer(descriptor, functions);
  if (found != DzErrorCode::None) return found;

  std::shared_ptr<LjSDKDevice> replaced;
  std::shared_ptr<LjSDKDevice> session;
  {
    std::lock_guard lock(lock_);
    // Looks for a live session of the same camera. A connected one is reported with its handle; an
    // idle one is dropped and replaced by a new session with a new handle.
    if (std::shared_ptr<LjSDKDevice> existing = SearchDeviceHandle(isNetwork, *descriptor)) {
      if (existing->IsConnect()) {
        *deviceHandle = existing->GetHandle();
        return DzWarningCode::Connect_Already;
      }
      if (existing->IsConnecting()) return DzErrorCode::Connect_FailBusy;
      replaced = existing;
      // Retired and taken out of the table under the lock, so no lookup returns it once the
      // replacement is added.
      replaced->Retire();
      sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), replaced), sessions_.end());
    }
    LjSDKDeviceSetup setup;
    setup.handle = lastHandle_.fetch_add(1) + 1;
    setup.descriptor = descriptor;
    setup.functions = std::move(functions);
    setup.monitor = monitor;
    setup.logSettings = logSettings_;
    setup.mode = mode;
    setup.reconnecting = reconnecting;
    setup.hostName = hostName;
    // These callbacks capture this, so every session shares the manager's single port counter.
    setup.takePortOffset = [this] { return GetDestinationSocketPortOffset(); };
    setup.feedbackPortOffset = [this](std::uint16_t offset) { FeedbackDestinationSocketPortOffset(offset); };
    session = g_sessionFactory.load()(std::move(setup));
    // A factory that returns null leaves the table unchanged apart from the removal of any
    // replaced session.
    if (!session) return DzErrorCode::Memory_OutOfMemory;
    // Connecting from this decision on: a second Connect for the camera
    // answers busy until the connect attempt ends.
    session->MarkConnecting();
    sessions_.push_back(session);
  }
  // The idle session of the same camera ends outside the lock.
  if (replaced) endRemovedSession(std::move(replaced));
  *deviceHandle = session->GetHandle();
  return session->StartThreadForConnect(callback, mode, reconnecting, userId, userPassword, fingerprint,
                                        fingerprintSize);
}

// Only cancels the connection: the session and its handle stay registered until Finalize. An
// unknown handle still returns None.
DzError LjSDKDeviceManager::DisconnectDevice(DzDeviceHandle handle) {
  if (handle == 0) return DzErrorCode::Generic_Unknown;
  std::shared_ptr<LjSDKDevice> session;
  {
    std::lock_guard lock(lock_);
    session = findLocked(handle);
  }
  if (session) session->CancelConnection();
  return DzErrorCode::None;
}

DzError LjSDKDeviceManager::Finalize(DzDeviceHandle handle) {
  if (handle == 0) return DzErrorCode::Generic_Unknown;
  std::shared_ptr<LjSDKDevice> session;
  {
    std::lock_guard lock(lock_);
    session = findLocked(handle);
    // Finalizing an unknown or already-finalized handle is not an error.
    if (!session) return DzErrorCode::None;
    session->Retire();
    sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
  }
  // Threads are stopped and joined outside the lock.
  endRemovedSession(std::move(session));
  return DzErrorCode::None;
}

bool LjSDKDeviceManager::IsValidHandle(DzDeviceHandle handle) {
  std::lock_guard lock(lock_);
  return findLocked(handle) != nullptr;
}

std::shared_ptr<LjSDKDevice> LjSDKDeviceManager::FindSession(DzDeviceHandle handle) {
  std::lock_guard lock(lock_);
  return findLocked(handle);
}

// Returns 0 when some session has the same id type, size and bytes, and 1 otherwise. Two
// zero-length ids of the same type also count as a match.
std::uint32_t LjSDKDeviceManager::CheckDeviceConnectionStatus(const DzCameraObjectInfo& descriptor) {
  std::lock_guard lock(lock_);
  for (const auto& session : sessions_) {
    const CameraObjectInfo& record = session->GetCameraObjectInfo();
    if (record.idType != descriptor.GetIdType() || record.idSize != descriptor.GetIdSize()) continue;
    if (record.idSize == 0 || (record.id && descriptor.GetId() &&
                               std::memcmp(record.id, descriptor.GetId(), record.idSize) == 0)) {
      return 0;
    }
  }
  return 1;
}

std::uint16_t LjSDKDeviceManager::GetConnectedDeviceCount(VoDederorType isNetwork) {
  std::lock_guard lock(lock_);
  return connectedCountLocked(isNetwork);
}

std::shared_ptr<LjSDKDevice> LjSDKDeviceManager::SearchDeviceHandle(VoDederorType isNetwork,
                                                                  const DzCameraObjectInfo& descriptor) {
  std::lock_guard lock(lock_);
  // Network sessions compare their MACs as hex text ignoring case, and only sessions whose type is
  // IP are considered.
  if (isNetwork == VoDederorType_Network) {
    const std::string key = macKey(descriptor.GetId(), descriptor.GetIdSize());
    if (key.empty()) return nullptr;
    for (const auto& session : sessions_) {
      const CameraObjectInfo& record = session->GetCameraObjectInfo();
      if (isIp(record.connectionTypeName) && strcasecmp(macKey(record.id, record.idSize).c_str(), key.c_str()) == 0) {
        return session;
      }
    }
    return nullptr;
  }
  const std::string key = idText(descriptor.GetId(), descriptor.GetIdSize());
  for (const auto& session : sessions_) {
    const CameraObjectInfo& record = session->GetCameraObjectInfo();
    // Non-network lookups match only sessions whose type is USB, with equal identifier text
    // (ignoring case) and an equal USB product id.
    if (strcasecmp(record.connectionTypeName, "USB") == 0 &&
        strcasecmp(idText(record.id, record.idSize).c_str(), key.c_str()) == 0 &&
        record.usbPid == descriptor.GetUsbPid()) {
      return session;
    }
  }
  return nullptr;
}

std::int64_t LjSDKDeviceManager::GetDownloadStandbySize() {
  std::lock_guard lock(lock_);
  std::int64_t total = 0;
  // Sums only sessions in the table; parked sessions are not counted.
  for (const auto& session : sessions_) total += session->GetDownloadStandbySize();
  return total;
}

std::uint32_t LjSDKDeviceManager::MakeCameraUUID(char* out, std::uint32_t modelCode, const std::uint8_t* mac) {
  if (!out || !mac) return DzErrorCode::Generic_InvalidParameter;
  // The output holds at most kGuidSize bytes including the terminator. The six MAC bytes fill the
  // first twelve hex digits, and modelCode % 100 fills two decimal digits, so modelCode 1234 gives
  // the group "0034".
  std::snprintf(out, NetworkIdentifierRecord::kGuidSize, "%02x%02x%02x%02x-%02x%02x-00%02u-0000-000000000000", mac[0],
                mac[1], mac[2], mac[3], mac[4], mac[5], modelCode % 100);
  return DzErrorCode::None;
}

std::uint32_t LjSDKDeviceManager::CreateCameraObjectInfo_Ether(std::unique_ptr<std::uint8_t[]>& out,
                                                               const char* modelName, const std::uint8_t* mac,
                                                               std::uint32_t ipv4, std::uint32_t modelCode,
                                                               std::uint32_t sshSupport) {
  // Zero-initialised, so copying size-1 bytes with strncpy always leaves a terminator, and a null
  // mac leaves both mac and guid all zero.
  NetworkIdentifierRecord record{};
  record.recordSize = sizeof(NetworkIdentifierRecord);
  record.ipv4 = ipv4;
  if (modelName) {
    std::strncpy(record.name, modelName, sizeof(record.name) - 1);
    std::strncpy(record.model, modelName, sizeof(record.model) - 1);
  }
  if (mac) std::memcpy(record.mac, mac, sizeof(record.mac));
  if (mac) MakeCameraUUID(record.guid, modelCode, mac);
  std::strcpy(record.pairingNecessity, "Necessary");
  std::strcpy(record.version, "1.00");
  std::strcpy(record.mediaServer, "Disable");
  std::memcpy(record.text, "00000000", 8);
  record.sshSupport = sshSupport;
  // The caller owns a copy of the record. The return value is its byte size, which matches
  // recordSize.
  out = std::make_unique<std::uint8_t[]>(sizeof(record));
  std::memcpy(out.get(), &record, sizeof(record));
  return sizeof(record);
}

std::uint16_t LjSDKDeviceManager::GetDestinationSocketPortOffset() noexcept {
  std::uint16_t current = portOffset_.load();
  // Returns the old value and advances it modulo 256, retrying if another thread advanced it
  // first. A current value of 255 returns 255 and stores 0.
  while (!portOffset_.compare_exchange_weak(current, static_cast<std::uint16_t>((current + 1) % 256))) {
  }
  return current;
}

std::uint16_t LjSDKDeviceManager::FeedbackDestinationSocketPortOffset(std::uint16_t offset) noexcept {
  // Resumes the counter just after the offset a session reports. Reporting 10 makes the next
  // offset given out 11, and reporting 255 wraps it to 0.
  const auto next = static_cast<std::uint16_t>((offset + 1) % 256);
  portOffset_.store(next);
  return next;
}

}  // namespace DZSDK
