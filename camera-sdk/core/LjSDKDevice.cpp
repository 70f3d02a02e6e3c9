#include "camera-sdk/core/LjSDKDevice.hpp"

#include <strings.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "camera-sdk/core/LjSDKDeviceMessagePollingThread.hpp"
#include "camera-sdk/core/LjSDKDevicePollingThread.hpp"
#include "camera-sdk/core/LjSDKPreferenceManager.hpp"
#include "camera-sdk/core/LjSessionThread.hpp"
#include "camera-sdk/core/MtpContentsTransferThread.hpp"
#include "camera-sdk/core/proxy/PTPProxy3_0.hpp"

namespace DZSDK {

namespace {

std::atomic<LjSDKDevice::FreeSpaceReader> g_freeSpaceReader{nullptr};

// The calling thread is inside a callback of some session: a Finalize from
// there must not wait for the callbacks in flight (its own among them).
thread_local int t_callbackDepth = 0;
std::atomic<int> g_callbacksInFlight{0};

// The session and connection the calling thread serves (none: null).
thread_local const void* t_servedSession = nullptr;
thread_local std::uint64_t t_servedConnection = 0;

void copyCredential(char* field, std::size_t fieldSize, const char* text) {
  if (!text) return;
  // The field always keeps a terminating NUL for the plug-in.
  const std::size_t length = strnlen(text, fieldSize - 1);
  if (std::strncmp(field, text, fieldSize) == 0 && field[length] == '\0') return;
  std::memset(field, 0, fieldSize);
  std::memcpy(field, text, length);
}

}  // namespace

void LjSDKDevice::SetFreeSpaceReaderForTesting(FreeSpaceReader reader) noexcept { g_freeSpaceReader.store(reader); }

std::optional<std::int64_t> LjSDKDevice::ReadFreeSpace(const std::string& folder) {
  if (FreeSpaceReader reader = g_freeSpaceReader.load()) return reader(folder);
  if (folder.empty()) return std::nullopt;
  // The nearest existing folder tells the volume.
  std::filesystem::path path(folder);
  std::error_code error;
  while (!path.empty() && !std::filesystem::exists(path, error)) {
    const auto parent = path.parent_path();
    if (parent == path) break;
    path = parent;
  }
  struct statvfs info {};
  if (path.empty() || statvfs(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<std::int64_t>(info.f_bavail) * static_cast<std::int64_t>(info.f_frsize);
}

LjSDKDevice::LjSDKDevice(LjSDKDeviceSetup setup)
    : descriptor_(std::move(setup.descriptor)),
      functions_(std::move(setup.functions)),
      monitor_(std::move(setup.monitor)),
      logSettings_(setup.logSettings),
      mode_(setup.mode),
      reconnecting_(setup.reconnecting),
      record_(descriptor_ ? descriptor_->ToRecord() : CameraObjectInfo{}),
      handle_(setup.handle),
      takePortOffset_(std::move(setup.takePortOffset)),
      feedbackPortOffset_(std::move(setup.feedbackPortOffset)),
      commandQueue_(std::make_shared<LjSDKCommandQueue>()),
      transfer_(std::make_unique<MtpContentsTransferThread>(this)) {
  SetHostName(setup.hostName);
  log_.SetDeviceId(static_cast<std::uint64_t>(GetHandle()));
  log_.SetLogSettings(logSettings_);
  // Written once: the plug-in's cancel may read it from any thread.
  coreInfo_.session = this;
  coreInfo_.logSettings = logSettings_;
  networkCamera_ = strcasecmp(record_.connectionTypeName, "USB") != 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto port = static_cast<std::uint16_t>(record_.destinationPorts[i] & 0xFFFF);
    if (port != 0) destinationPorts_[i] = port;
  }
  properties_.InitialDevPropList(mode_);
}

LjSDKDevice::~LjSDKDevice() {
  log_.OutputLjLogFile(4, "Called destructor on LjSDKDevice.");
  {
    std::lock_guard lock(callbackLock_);
    callback_ = nullptr;
  }
  stopThreads(true);
  ClearEventQueue();
  if (auto current = proxy()) {
    current->DisConnect();
    connection_.store(current->GetConnection());
  }
  setProxy(nullptr);
  if (IDeviceConnection* left = connection_.exchange(nullptr); left && functions_.release) {
    functions_.release(&left);
  }
}

void LjSDKDevice::SetHostName(const std::uint16_t* hostName) {
  std::lock_guard lock(hostNameLock_);
  hostName_.clear();
  if (!hostName) return;
  for (const std::uint16_t* unit = hostName; *unit && hostName_.size() < ConnectionInfo::kHostNameUnits; ++unit) {
    hostName_.push_back(*unit);
  }
  // A pairing name of 40 units or more is not used.
  if (hostName_.size() > ConnectionInfo::kMaxHostNameLength) hostName_.clear();
}

void LjSDKDevice::SetPairingDisplayName(const std::uint16_t* name) {
  if (!name) return;
  std::size_t units = 0;
  while (units <= ConnectionInfo::kMaxHostNameLength && name[units] != 0) ++units;
  if (units > ConnectionInfo::kMaxHostNameLength) return;
  std::lock_guard lock(hostNameLock_);
  hostName_.assign(name, name + units);
}

void LjSDKDevice::ResetPairingDisplayName() {
  std::lock_guard lock(hostNameLock_);
  hostName_.clear();
}

bool LjSDKDevice::ValidSdkModeSupported(std::uint32_t flags) const noexcept {
  return mode_ > 2 || ((flags >> mode_) & 1u) != 0;
}

std::shared_ptr<PTPProxy3_0> LjSDKDevice::proxy() const {
  std::lock_guard lock(proxyPointerLock_);
  return proxy_;
}

void LjSDKDevice::setProxy(std::shared_ptr<PTPProxy3_0> proxy) {
  std::shared_ptr<PTPProxy3_0> old;
  std::lock_guard lock(proxyPointerLock_);
  old = std::move(proxy_);
  proxy_ = std::move(proxy);
}

LjSDKDevice::ServingConnection::ServingConnection(const LjSDKDevice* session, std::uint64_t connection) noexcept
    : outerSession_(t_servedSession), outerConnection_(t_servedConnection) {
  t_servedSession = session;
  t_servedConnection = connection;
}

LjSDKDevice::ServingConnection::~ServingConnection() {
  t_servedSession = outerSession_;
  t_servedConnection = outerConnection_;
}

bool LjSDKDevice::servesEndedConnection() const noexcept {
  return t_servedSession == this && t_servedConnection != currentConnection_.load();
}

std::uint64_t LjSDKDevice::connectionOfCaller() const noexcept {
  return t_servedSession == this ? t_servedConnection : currentConnection_.load();
}

bool LjSDKDevice::IsConnect() const {
  return !cancelled_.load() && linkState_.load() != 1 && !connecting_.load() && connection_.load() != nullptr;
}

bool LjSDKDevice::IsConnecting() const { return connecting_.load(); }

bool LjSDKDevice::IsRunningContentsTransfer() const {
  return !noListingRunning_.load() || (transfer_ && transfer_->GetTotalDataSize() != 0);
}

void LjSDKDevice::ResetLinkStateAfterRecovery() noexcept {
  std::uint32_t back = 2;
  linkState_.compare_exchange_strong(back, 0);
}

bool LjSDKDevice::GetForceEnableFlag() const {
  auto current = proxy();
  return current && current->GetForceEnableFlag();
}

bool LjSDKDevice::IsExistOperationCode(std::uint16_t code) const {
  auto current = proxy();
  return current && current->IsExistOperationCode(code);
}

// --- Threads -------------------------------------------------------------------

DzError LjSDKDevice::StartThreadForConnect(IDeviceCallback* callback, std::uint32_t mode, std::uint32_t reconnecting,
                                           const char* userId, const char* userPassword, const char* fingerprint,
                                           std::uint32_t fingerprintSize) {
  bool workerStarted = false;
  const DzError result =
      startThreads(callback, mode, reconnecting, userId, userPassword, fingerprint, fingerprintSize, workerStarted);
  // No connect attempt follows: the session is no longer connecting.
  if (!workerStarted) connecting_.store(false);
  return result;
}

DzError LjSDKDevice::startThreads(IDeviceCallback* callback, std::uint32_t mode, std::uint32_t reconnecting,
                                  const char* userId, const char* userPassword, const char* fingerprint,
                                  std::uint32_t fingerprintSize, bool& workerStarted) {
  log_.OutputLjLogFile(4, "[SDKDev] Start to create thread for connect");
  (void)mode;  // a session keeps the mode it was made with
  auto empty = [](const char* text) { return !text || text[0] == '\0'; };
  if (record_.sshSupport == 1 &&
      (!userPassword || !fingerprint || fingerprintSize == 0 || empty(userId))) {
    return DzErrorCode::Connect_SSH_InvalidParameter;
  }
  {
    std::lock_guard lock(threadsLock_);
    if (retired_) return DzErrorCode::Generic_InvalidHandle;
    if (worker_ && worker_->IsReconnecting()) return DzWarningCode::Connect_Reconnecting;
  }
  // Threads of an earlier start end first, outside every lock, and only then
  // is anything of this start set: an earlier worker on its way out clears
  // the credentials and disconnects. Threads that cannot be joined here (this
  // is one of them) are waited for by the new worker before it connects.
  stopThreads(true);
  // From here the connection before is over: whatever of it still runs (the
  // threads parked above) reports nothing more and queues no event.
  const std::uint64_t connection = currentConnection_.fetch_add(1) + 1;
  {
    LjSDKPreferenceManager preferences;
    log_.SetLjLogProperties(preferences.FindLogFilterDeviceProp());
  }
  StartCredentials credentials;
  if (userId) credentials.user = std::string(userId, strnlen(userId, sizeof userName_ - 1));
  if (userPassword) credentials.password = std::string(userPassword, strnlen(userPassword, sizeof password_ - 1));
  if (fingerprint && fingerprintSize != 0) {
    credentials.fingerprintLength = std::min<std::uint32_t>(fingerprintSize, sizeof fingerprint_);
    credentials.fingerprint = std::string(fingerprint, strnlen(fingerprint, credentials.fingerprintLength));
  }
  {
    std::lock_guard lock(startCredentialsLock_);
    startCredentials_ = std::move(credentials);
  }
  reconnecting_.store(reconnecting);
  storePresent_.store(false);
  properties_.UpdateSdkProperty(kPropContentsTransferStatus, 0, 0);
  properties_.UpdateSdkProperty(kPropContentsTransferCancelEnableStatus, 0, 0);
  properties_.UpdateSdkProperty(kPropContentsTransferProgress, 0, 0);
  log_.OutputLjLogFile(4, "Called StartThreadForConnect on LjSDKDevice.");
  commandQueue_->clear();
  ClearEventQueue();
  {
    std::lock_guard session(sessionLock_);
    clearContentLists();
  }

  // The threads lock is never held while the session lock is taken. A
  // session the device manager removed meanwhile starts nothing: its
  // remover has stopped its threads already.
  std::lock_guard lock(threadsLock_);
  if (retired_) return DzErrorCode::Generic_InvalidHandle;
  {
    std::lock_guard callbackLock(callbackLock_);
    callback_ = callback;
  }
  // A restart is a new connection: the cancel of the one before is spent.
  cancelled_.store(false);
  message_ = std::make_unique<LjSDKDeviceMessagePollingThread>(this, connection);
  message_->StartMessagePollingThread();
  worker_ = std::make_unique<LjSDKDevicePollingThread>(this, mode_, connection);
  worker_->SetReconnectFlag(reconnecting_.load());
  DzError result = worker_->StartPollingThread();
  workerStarted = worker_->IsThreadStarted();
  if (mode_ == DzSdkControlMode_ContentsTransfer) result = transfer_->StartThread();
  log_.OutputLjLogFile(4, "[SDKDev] End to create thread for connect: error %d", static_cast<int>(result));
  return result;
}

void LjSDKDevice::TakeOverFromEarlierThreads() {
  std::vector<std::unique_ptr<LjSDKDevicePollingThread>> workers;
  std::vector<std::unique_ptr<LjSDKDeviceMessagePollingThread>> messages;
  {
    std::lock_guard lock(threadsLock_);
    for (auto& worker : parkedWorkers_) {
      if (!worker->IsCurrentThread()) workers.push_back(std::move(worker));
    }
    std::erase(parkedWorkers_, nullptr);
    messages.swap(parkedMessages_);
  }
  for (auto& worker : workers) worker->StopPollingThread();
  for (auto& message : messages) message->StopMessagePollingThread();
  workers.clear();
  messages.clear();
  // Parked threads that a stop from outside took over (a ReleaseDevice or a
  // restart racing this one) are joined there: this worker waits for that
  // join, so it never runs beside the worker it follows.
  {
    std::unique_lock lock(threadsLock_);
    earlierJoined_.wait(lock, [this] { return earlierJoinsInProgress_ == 0; });
  }

  std::optional<StartCredentials> credentials;
  {
    std::lock_guard lock(startCredentialsLock_);
    credentials.swap(startCredentials_);
  }
  if (!credentials) return;
  if (credentials->user) copyCredential(userName_, sizeof userName_, credentials->user->c_str());
  if (credentials->password) copyCredential(password_, sizeof password_, credentials->password->c_str());
  if (credentials->fingerprint) {
    std::memset(fingerprint_, 0, sizeof fingerprint_);
    std::memcpy(fingerprint_, credentials->fingerprint->data(), credentials->fingerprint->size());
    fingerprintLength_ = credentials->fingerprintLength;
  }
  // The copies of the secrets do not outlive their use.
  for (std::optional<std::string>* text : {&credentials->user, &credentials->password, &credentials->fingerprint}) {
    if (*text) std::fill((*text)->begin(), (*text)->end(), '\0');
  }
}

void LjSDKDevice::stopThreads(bool join) {
  if (!join) {
    std::lock_guard lock(threadsLock_);
    if (worker_) worker_->CancelPollingThread();
    if (message_) message_->CancelMessagePollingThread();
    if (transfer_) transfer_->CancelThread();
    return;
  }
  if (LjSessionThread::OnAnySessionThread() || t_callbackDepth > 0) {
    // Inside a callback (a restart from there): no session thread is joined
    // here, since one of them is this thread and the others may wait for it.
    // They are told to end and parked; the worker started next joins them
    // before it connects, or the next stop from outside does.
    {
      std::lock_guard lock(threadsLock_);
      if (worker_) {
        worker_->CancelPollingThread();
        parkedWorkers_.push_back(std::move(worker_));
      }
      if (message_) {
        message_->CancelMessagePollingThread();
        parkedMessages_.push_back(std::move(message_));
      }
    }
    if (transfer_) transfer_->StopThread();
    return;
  }
  std::vector<std::unique_ptr<LjSDKDevicePollingThread>> workers;
  std::vector<std::unique_ptr<LjSDKDeviceMessagePollingThread>> messages;
  std::size_t earlierWorkers = 0;
  std::size_t earlierMessages = 0;
  {
    std::lock_guard lock(threadsLock_);
    workers.swap(parkedWorkers_);
    messages.swap(parkedMessages_);
    earlierWorkers = workers.size();
    earlierMessages = messages.size();
    // A worker started by a restart from a callback waits for these parked
    // threads before it connects: it is told once they are joined here.
    if (earlierWorkers + earlierMessages != 0) ++earlierJoinsInProgress_;
    if (worker_) workers.push_back(std::move(worker_));
    if (message_) messages.push_back(std::move(message_));
  }
  for (auto& worker : workers) worker->CancelPollingThread();
  for (auto& message : messages) message->CancelMessagePollingThread();
  // Each Stop joins, except on the stopped thread itself; such an object is
  // parked until a stop from another thread joins it. The parked (earlier)
  // threads come first: the current worker may be waiting for them.
  for (std::size_t i = 0; i < earlierWorkers; ++i) workers[i]->StopPollingThread();
  for (std::size_t i = 0; i < earlierMessages; ++i) messages[i]->StopMessagePollingThread();
  if (earlierWorkers + earlierMessages != 0) {
    {
      std::lock_guard lock(threadsLock_);
      --earlierJoinsInProgress_;
    }
    earlierJoined_.notify_all();
  }
  for (std::size_t i = earlierWorkers; i < workers.size(); ++i) workers[i]->StopPollingThread();
  for (std::size_t i = earlierMessages; i < messages.size(); ++i) messages[i]->StopMessagePollingThread();
  if (transfer_) transfer_->StopThread();
  std::lock_guard lock(threadsLock_);
  for (auto& worker : workers) {
    if (worker->IsCurrentThread()) parkedWorkers_.push_back(std::move(worker));
  }
  for (auto& message : messages) {
    if (message->IsCurrentThread()) parkedMessages_.push_back(std::move(message));
  }
}

void LjSDKDevice::StopThreadForDisConnect() {
  log_.OutputLjLogFile(4, "[SDKDev] Start to close thread for disconnect");
  if (connecting_.load() && functions_.cancel) functions_.cancel(true, &coreInfo_);
  stopThreads(true);
  {
    std::lock_guard lock(sessionLock_);
    clearContentLists();
  }
  log_.OutputLjLogFile(4, "[SDKDev] End to close thread for disconnect: error %d", 0);
}

void LjSDKDevice::Retire() {
  std::lock_guard lock(threadsLock_);
  retired_ = true;
}

void LjSDKDevice::CancelThreadsForDisConnect() {
  log_.OutputLjLogFile(4, "[SDKDev] Cancel threads for disconnect");
  if (connecting_.load() && functions_.cancel) functions_.cancel(true, &coreInfo_);
  stopThreads(false);
}

DzError LjSDKDevice::CancelConnection() {
  log_.OutputLjLogFile(4, "Called CancelConnection on LjSDKDevice.");
  cancelled_.store(true);
  if (mode_ == DzSdkControlMode_ContentsTransfer) storePresent_.store(false);
  if (functions_.cancel) functions_.cancel(true, &coreInfo_);
  stopThreads(false);
  return DzErrorCode::None;
}

DzError LjSDKDevice::Finalize() {
  log_.OutputLjLogFile(4, "Called Finalize on LjSDKDevice.");
  std::unique_lock lock(callbackLock_);
  callback_ = nullptr;
  // Calls already in the callback object finish before the caller may free it.
  if (t_callbackDepth == 0) callbackIdle_.wait(lock, [this] { return callbacksInFlight_ == 0; });
  return DzErrorCode::None;
}

std::int64_t LjSDKDevice::GetDownloadStandbySize() const {
  if (mode_ != DzSdkControlMode_ContentsTransfer || !transfer_) return 0;
  return static_cast<std::int64_t>(transfer_->GetTotalDataSize());
}

// --- Callbacks -----------------------------------------------------------------

template <typename Fn>
void LjSDKDevice::withCallback(Fn&& fn) {
  IDeviceCallback* callback = nullptr;
  {
    std::lock_guard lock(callbackLock_);
    if (!callback_ || servesEndedConnection()) return;
    callback = callback_;
    ++callbacksInFlight_;
  }
  ++t_callbackDepth;
  g_callbacksInFlight.fetch_add(1);
  fn(*callback);
  g_callbacksInFlight.fetch_sub(1);
  --t_callbackDepth;
  {
    std::lock_guard lock(callbackLock_);
    --callbacksInFlight_;
  }
  callbackIdle_.notify_all();
}

bool LjSDKDevice::InsideCallback() noexcept { return t_callbackDepth > 0; }

int LjSDKDevice::CallbacksInFlight() noexcept { return g_callbacksInFlight.load(); }

void LjSDKDevice::OnConnected(DeviceConnectionVersioin version) {
  withCallback([&](IDeviceCallback& cb) { cb.OnConnected(version); });
}

void LjSDKDevice::OnDisconnected(std::uint32_t error) {
  if (!proxy()) return;
  withCallback([&](IDeviceCallback& cb) { cb.OnDisconnected(error); });
}

void LjSDKDevice::OnPropertyChanged() {
  withCallback([&](IDeviceCallback& cb) { cb.OnPropertyChanged(); });
}

void LjSDKDevice::OnPropertyChangedCodes(std::uint32_t count, std::uint32_t* codes) {
  if (log_.IsEnabled(4)) {
    for (std::uint32_t i = 0; i < count; ++i) {
      log_.OutputLjLogFile(4, "Called OnPropertyChangedCodes on LjSDKDevice(%x).", codes[i]);
    }
  }
  withCallback([&](IDeviceCallback& cb) { cb.OnPropertyChangedCodes(count, codes); });
}

void LjSDKDevice::OnNotifyContentsTransfer(std::uint32_t notify, std::uint32_t contentHandle, const char* fileName) {
  // The callback receives its own copy of the path.
  std::vector<char> copy;
  if (fileName) copy.assign(fileName, fileName + std::strlen(fileName) + 1);
  withCallback([&](IDeviceCallback& cb) {
    cb.OnNotifyContentsTransfer(notify, contentHandle, copy.empty() ? nullptr : copy.data());
  });
}

void LjSDKDevice::OnWarning(std::uint32_t warning) {
  log_.OutputLjLogFile(4, "Called OnWarning on LjSDKDevice(%d).", static_cast<int>(warning));
  withCallback([&](IDeviceCallback& cb) { cb.OnWarning(warning); });
}

void LjSDKDevice::OnWarningExt(std::uint32_t warning, std::int32_t p1, std::int32_t p2, std::int32_t p3) {
  withCallback([&](IDeviceCallback& cb) { cb.OnWarningExt(warning, p1, p2, p3); });
}

void LjSDKDevice::OnError(std::uint32_t error) {
  log_.OutputLjLogFile(4, "Called OnError on LjSDKDevice(%d)", static_cast<int>(error));
  withCallback([&](IDeviceCallback& cb) { cb.OnError(error); });
}

void LjSDKDevice::NotifyChangedProperties() {
  std::vector<std::uint32_t> codes = properties_.GetDiffPropertyCodes();
  codes.erase(std::remove_if(codes.begin(), codes.end(), [](std::uint32_t c) { return !DPCodesFilter::IsPublic(c); }),
              codes.end());
  if (codes.empty()) return;
  OnPropertyChanged();
  OnPropertyChangedCodes(static_cast<std::uint32_t>(codes.size()), codes.data());
}

// --- Live view is not served -----------------------------------------------------

DzError LjSDKDevice::GetLiveViewImage(DzImageDataBlock*) { return DzErrorCode::Api_InvalidCalled; }
DzError LjSDKDevice::GetLiveViewImageInfo(DzImageInfo*) { return DzErrorCode::Api_InvalidCalled; }
DzError LjSDKDevice::GetLiveViewProperties(DzLiveViewProperty**, std::int32_t*) { return DzErrorCode::Api_InvalidCalled; }
DzError LjSDKDevice::GetSelectLiveViewProperties(std::uint32_t, const std::uint32_t*, DzLiveViewProperty**,
                                                 std::int32_t*) {
  return DzErrorCode::Api_InvalidCalled;
}
DzError LjSDKDevice::ReleaseLiveViewProperties(DzLiveViewProperty*) { return DzErrorCode::Generic_InvalidParameter; }

}  // namespace DZSDK
