#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera-sdk/core/DzCameraObjectInfo.hpp"
#include "camera-sdk/core/LjClock.hpp"
#include "camera-sdk/core/LjCriticalSection.hpp"
#include "camera-sdk/core/LjLogUtil.hpp"
#include "camera-sdk/core/LjSDKAdaptorManager.hpp"
#include "camera-sdk/core/LjSDKCommandQueue.hpp"
#include "camera-sdk/core/LjSDKDevicePropertyCore.hpp"
#include "camera-sdk/core/VericManager.hpp"
#include "camera-sdk/include/DZSDK/ConnectionInfo.hpp"
#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "camera-sdk/include/DZSDK/LjCoreInfo.hpp"

class PTPProxy3_0;

namespace DZSDK {

class LjSDKDevicePollingThread;
class LjSDKDeviceMessagePollingThread;
class MtpContentsTransferThread;

// Everything a new session is built from.
struct LjSDKDeviceSetup {
  // The handle that names the session; the device manager gives each
  // session one of its own (0 for a session made outside it).
  DzDeviceHandle handle = 0;
  std::shared_ptr<DzCameraObjectInfo> descriptor;
  LjSDKAdaptorManager::ConnectFunctions functions;
  std::shared_ptr<VericManager> monitor;
  std::uint32_t logSettings = 0;
  std::uint32_t mode = DzSdkControlMode_RemoteControl;
  std::uint32_t reconnecting = 0;
  const std::uint16_t* hostName = nullptr;
  // The device manager's local forwarding-port offset: take the next one,
  // and report the one a connection used.
  std::function<std::uint16_t()> takePortOffset;
  std::function<void(std::uint16_t)> feedbackPortOffset;
};

// One queued session event.
struct tagLjEvent {
  std::uint32_t code = 0;
  std::uint32_t param1 = 0;
  std::uint32_t param2 = 0;
  std::uint32_t param3 = 0;
  bool operator==(const tagLjEvent&) const = default;
};

// The session of one camera: the object a device handle names. It owns the camera record, the adaptor connection and
// the protocol proxy over it, the property store, the command and event
// queues, the card listings and its threads (worker, message and, in
// contents-transfer mode, transfer).
//
// Locks: the session lock serialises connect, disconnect, property loads
// and every contents call; the event lock guards the event queue; the
// command queue has its own. No lock is held while the caller's callback
// object is called or while a thread is joined. The session owns its threads
// and joins them; they hold no reference to it. Its owner, the device
// manager, keeps it until every one of its threads has been joined, so the
// session never ends on a thread of its own (docs/architecture.md, "The SDK
// core's threads").
class LjSDKDevice {
 public:
  static constexpr std::uint32_t kPartialBufferUnset = 0xFFFFFFFF;
  static constexpr std::uint32_t kInitialStorageId = 0x00010001;
  static constexpr std::uint32_t kThumbnailBufferSize = 0x28000;
  static constexpr std::int64_t kPullErrorMargin = 100ll << 20;
  static constexpr std::int64_t kPullWarningMargin = 500ll << 20;
  static constexpr std::uint16_t kDefaultPorts[4] = {22, 64321, 15740, 8080};

  // Free bytes of the volume holding a folder; nullopt when unknown.
  using FreeSpaceReader = std::optional<std::int64_t> (*)(const std::string& folder);
  static void SetFreeSpaceReaderForTesting(FreeSpaceReader reader) noexcept;
  static std::optional<std::int64_t> ReadFreeSpace(const std::string& folder);

  explicit LjSDKDevice(LjSDKDeviceSetup setup);
  virtual ~LjSDKDevice();
  LjSDKDevice(const LjSDKDevice&) = delete;
  LjSDKDevice& operator=(const LjSDKDevice&) = delete;

  DzDeviceHandle GetHandle() const noexcept { return handle_; }
  // The session's 792-byte camera record; its identifier points into the
  // session's own descriptor.
  const CameraObjectInfo& GetCameraObjectInfo() const noexcept { return record_; }
  const std::shared_ptr<DzCameraObjectInfo>& GetDescriptor() const noexcept { return descriptor_; }
  std::uint32_t GetMode() const noexcept { return mode_; }
  bool IsNetworkCamera() const noexcept { return networkCamera_; }

  // State.
  virtual bool IsConnect() const;
  virtual bool IsConnecting() const;
  bool IsConnectionInProgress() const { return IsConnecting(); }
  bool IsRunningContentsTransfer() const;
  bool IsCancelled() const noexcept { return cancelled_.load(); }
  std::uint32_t GetLinkState() const noexcept { return linkState_.load(); }
  void ResetLinkStateAfterRecovery() noexcept;
  bool IsStorePresent() const noexcept { return storePresent_.load(); }
  std::uint32_t GetStorageId() const noexcept { return storageId_.load(); }

  // Life cycle, driven by the device manager.
  virtual void SetHostName(const std::uint16_t* hostName);
  // The name shown to the camera in pairing: at most 39 units; a longer one
  // leaves the current name.
  void SetPairingDisplayName(const std::uint16_t* name);
  void ResetPairingDisplayName();
  // Whether the session's mode is among those of flags (bit n: mode n).
  bool ValidSdkModeSupported(std::uint32_t flags) const noexcept;
  virtual DzError StartThreadForConnect(IDeviceCallback* callback, std::uint32_t mode, std::uint32_t reconnecting,
                                        const char* userId, const char* userPassword, const char* fingerprint,
                                        std::uint32_t fingerprintSize);
  virtual void StopThreadForDisConnect();
  // The device manager's decision, under its lock, to make or restart this
  // session: from here until the connect attempt ends the session is
  // "connecting".
  void MarkConnecting() noexcept { connecting_.store(true); }
  // The device manager has removed the session (under its lock): no thread
  // of it starts from now on.
  void Retire();
  // As StopThreadForDisConnect without waiting: for a caller on a session
  // thread, which must not join session threads; the owner joins later.
  void CancelThreadsForDisConnect();
  virtual DzError CancelConnection();
  virtual DzError Finalize();
  virtual std::int64_t GetDownloadStandbySize() const;

  // Connection (worker thread).
  DzError Connect();
  DzError DisConnect(bool clearCredentials);
  void SetCancelReceiveRetry();
  DzError doLoadDeviceProperties(std::uint32_t kind, std::uint32_t& count, std::uint32_t& liveViewCount,
                                 bool skipRestriction);
  bool GetForceEnableFlag() const;
  bool IsExistOperationCode(std::uint16_t code) const;
  std::uint32_t GetProxyVersion() const noexcept { return proxyVersion_.load(); }
  std::uint32_t GetWorkerReconnectFlag() const noexcept { return reconnecting_.load(); }
  std::uint16_t GetDestinationPort(int index) const noexcept { return destinationPorts_[index]; }

  // Properties, commands and settings.
  virtual DzError GetDeviceProperties(DzDeviceProperty** properties, std::int32_t* count);
  virtual DzError GetSelectDeviceProperties(std::uint32_t codeCount, const std::uint32_t* codes,
                                            DzDeviceProperty** properties, std::int32_t* count);
  virtual DzError ReleaseDeviceProperties(DzDeviceProperty* properties);
  virtual DzError SetDeviceProperty(DzDeviceProperty* property);
  virtual DzError SendCommand(std::uint32_t commandId, std::uint32_t parameter);
  virtual DzError GetDeviceSetting(std::uint32_t key, std::uint32_t* value);
  virtual DzError SetDeviceSetting(std::uint32_t key, std::uint32_t value);
  virtual DzError SetSaveInfo(const char* folder, const char* prefix, std::int32_t startNumber);
  DzError SetPartialBufferSize(std::uint32_t megabytes);
  DzError GetPartialBufferSize(std::uint32_t* out) const;
  std::uint32_t GetReqPartialBufferSize() const;
  DzError SetPollingTimeIntervals(std::uint32_t type, std::uint32_t index);
  DzError GetPollingTimeIntervals(std::uint32_t type, std::uint32_t* out) const;
  bool IsCommandEmpty() const { return commandQueue_->isEmpty(); }
  std::uint32_t GetCommandQueueCount() const { return commandQueue_->getCount(); }
  DzError SendCommandToAdapter(bool& extendedSent);
  // Whether value is among the candidates (type bit 0x2000) or within the
  // range (bit 0x4000) that values holds.
  static DzError CheckAvailabilityOfValue(std::uint32_t code, std::uint64_t value, std::uint32_t type,
                                          std::uint32_t size, const void* values);
  // Bytes of one element of a data type; 0xFFFFFFFF for text, 0 unknown.
  static std::uint32_t GetDataTypeSize(std::uint32_t type) noexcept;
  DzError doSetContentsTransferMode(std::uint32_t on);
  void DoUpdateCancelContentsTransferEnable(std::uint32_t status);
  bool GetDevicePropChangedFlg() const noexcept { return propertyChanged_.load(); }
  void SetDevicePropChangedFlg(bool changed) noexcept { propertyChanged_.store(changed); }
  LjSDKDevicePropertyCore& GetPropertyStore() noexcept { return properties_; }
  // The worker's cancel signal, which ends the connect retry's wait.
  void SetRetryInterrupt(LjCancelSignal* signal) noexcept { retryInterrupt_.store(signal); }
  // Called by a new worker before it connects: waits for the session's
  // earlier threads that could not be joined when it was started (a restart
  // from inside one of their callbacks), then takes the credentials of its
  // start. So a start acts only once everything of the one before has ended.
  void TakeOverFromEarlierThreads();

  // Each start of the session's threads begins a new connection, numbered
  // from 1. A thread serves one connection: a worker or message thread for
  // its life, the plug-in's event thread for one event of the connection
  // whose proxy is installed. Once a restart has begun the next connection,
  // a thread that serves an ended one reaches neither the callback object
  // nor the event queue: a restart made from outside the callbacks has
  // joined those threads (their reports came before it returned), and one
  // made from inside a callback cannot wait for them, so they say nothing
  // more.
  class ServingConnection {
   public:
    ServingConnection(const LjSDKDevice* session, std::uint64_t connection) noexcept;
    ~ServingConnection();
    ServingConnection(const ServingConnection&) = delete;
    ServingConnection& operator=(const ServingConnection&) = delete;

   private:
    const void* outerSession_;
    std::uint64_t outerConnection_;
  };

  // Contents.
  virtual DzError GetDateFolderList(DzMtpFolderInfo** folders, std::uint32_t* count);
  virtual DzError ReleaseDateFolderList(DzMtpFolderInfo* folders);
  virtual DzError GetContentsHandleList(std::uint32_t folderHandle, std::uint32_t** handles, std::uint32_t* count);
  virtual DzError ReleaseContentsHandleList(std::uint32_t* handles);
  virtual DzError GetContentsInfo(std::uint32_t contentHandle, DzMtpContentsInfo* info);
  virtual DzError GetThumbnail(std::uint32_t contentHandle, DzImageDataBlock* block, DzFileType* fileType);
  virtual DzError RegistGetContents(std::int64_t standbySize, std::uint32_t contentHandle, std::uint32_t size,
                                    const char* folder, const char* fileName);
  DzError IsContentsHandleValid(std::uint32_t contentHandle, DzMtpContentsInfo* out) const;
  DzError checkHardDiskSizeAtMtp(const std::string& folder, std::int64_t needed);

  // For the transfer thread.
  DzError DoPullContents(std::uint32_t contentHandle, std::uint64_t offset, std::uint32_t length, void* buffer,
                         std::uint32_t* received);
  void UpdateTransferProgress(std::uint32_t contentHandle, std::uint32_t percent);
  DzError DoGetScreennail(std::uint32_t contentHandle, ImageDataBlock* block);

  // Live view (not served by these sessions).
  virtual DzError GetLiveViewImage(DzImageDataBlock* block);
  virtual DzError GetLiveViewImageInfo(DzImageInfo* info);
  virtual DzError GetLiveViewProperties(DzLiveViewProperty** properties, std::int32_t* count);
  virtual DzError GetSelectLiveViewProperties(std::uint32_t codeCount, const std::uint32_t* codes,
                                              DzLiveViewProperty** properties, std::int32_t* count);
  virtual DzError ReleaseLiveViewProperties(DzLiveViewProperty* properties);

  // Events.
  static void handleEventCallback(void* context, std::uint16_t code, std::uint32_t p1, std::uint32_t p2,
                                  std::uint32_t p3);
  static bool isValidEvent(std::uint16_t code) noexcept;
  void AddReceivedEventToQueue(std::uint32_t code, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3);
  void AddWarningToQueue(std::uint32_t code, std::uint32_t p1 = 0, std::uint32_t p2 = 0, std::uint32_t p3 = 0);
  tagLjEvent getEvent();
  // The most events the queue holds; the message thread drains one per poll,
  // so a camera that floods events must not grow it without bound.
  static constexpr std::size_t kMaxQueuedEvents = 256;
  std::size_t QueuedEventCount();
  void ClearEventQueue();

  // Callback wrappers: each a no-op without a callback object, and never
  // called with a lock of the core held.
  void OnConnected(DeviceConnectionVersioin version);
  void OnDisconnected(std::uint32_t error);
  void OnPropertyChanged();
  void OnPropertyChangedCodes(std::uint32_t count, std::uint32_t* codes);
  void OnNotifyContentsTransfer(std::uint32_t notify, std::uint32_t contentHandle, const char* fileName);
  void OnWarning(std::uint32_t warning);
  void OnWarningExt(std::uint32_t warning, std::int32_t p1, std::int32_t p2, std::int32_t p3);
  void OnError(std::uint32_t error);
  // The changed public codes of the last load reach the callback object.
  void NotifyChangedProperties();
  // Whether the calling thread is inside a callback of some session.
  static bool InsideCallback() noexcept;
  // Callbacks of all sessions in progress right now.
  static int CallbacksInFlight() noexcept;

  LjLogUtil& GetLog() noexcept { return log_; }

 protected:
  std::shared_ptr<DzCameraObjectInfo> descriptor_;
  LjSDKAdaptorManager::ConnectFunctions functions_;
  std::shared_ptr<VericManager> monitor_;
  std::uint32_t logSettings_;
  std::uint32_t mode_;
  std::atomic<std::uint32_t> reconnecting_;
  mutable std::mutex hostNameLock_;
  std::vector<std::uint16_t> hostName_;  // under hostNameLock_
  CameraObjectInfo record_;

 private:
  template <typename Fn>
  void withCallback(Fn&& fn);
  // Whether the calling thread serves a connection of this session that a
  // restart has ended.
  bool servesEndedConnection() const noexcept;
  // The connection the calling thread serves; the current one for a thread
  // that serves none of this session's.
  std::uint64_t connectionOfCaller() const noexcept;
  std::shared_ptr<PTPProxy3_0> proxy() const;
  void setProxy(std::shared_ptr<PTPProxy3_0> proxy);
  DzError connectLocked(bool& connected);
  IDeviceConnection* callPluginConnect(ConnectionInfo* request, std::uint16_t portOffset);
  void fillHostName(ConnectionInfo& request) const;
  void createVirtualProperties(PTPProxy3_0& proxy);
  void clearContentLists();
  void receiveStoreEvent(bool added, std::uint32_t storageId);
  void queueInternalCommand(std::uint32_t code, std::uint64_t value);
  void loadStatusProperties(bool present);
  bool gateOpen() const;
  DzError startThreads(IDeviceCallback* callback, std::uint32_t mode, std::uint32_t reconnecting, const char* userId,
                       const char* userPassword, const char* fingerprint, std::uint32_t fingerprintSize,
                       bool& workerStarted);
  void stopThreads(bool join);

  const DzDeviceHandle handle_;
  std::function<std::uint16_t()> takePortOffset_;
  std::function<void(std::uint16_t)> feedbackPortOffset_;
  bool networkCamera_ = false;
  LjLogUtil log_;
  LjCoreInfo coreInfo_{};

  mutable std::recursive_mutex sessionLock_;
  mutable std::mutex proxyPointerLock_;
  // Held while the proxy hands its connection back to the plug-in, and by a
  // cancel from another thread that reaches the connection: never around a
  // wait for the camera.
  std::mutex connectionReleaseLock_;
  std::shared_ptr<PTPProxy3_0> proxy_;
  std::atomic<IDeviceConnection*> connection_{nullptr};
  std::atomic<std::uint32_t> proxyVersion_{0};
  std::atomic<LjCancelSignal*> retryInterrupt_{nullptr};

  LjSDKDevicePropertyCore properties_;
  std::shared_ptr<LjSDKCommandQueue> commandQueue_;

  // The session's threads, owned here and joined by stopThreads(true) from
  // any thread but their own, or at the latest by the destructor.
  std::unique_ptr<LjSDKDevicePollingThread> worker_;          // under threadsLock_
  std::unique_ptr<LjSDKDeviceMessagePollingThread> message_;  // under threadsLock_
  std::unique_ptr<MtpContentsTransferThread> transfer_;       // for the session's life
  mutable std::mutex threadsLock_;  // guards the thread objects, never held across a join
  bool retired_ = false;            // under threadsLock_
  // Thread objects stopped from their own thread (a restart from one of its
  // callbacks): joined by the worker that the restart started, or by the
  // next stop from another thread.
  std::vector<std::unique_ptr<LjSDKDevicePollingThread>> parkedWorkers_;      // under threadsLock_
  std::vector<std::unique_ptr<LjSDKDeviceMessagePollingThread>> parkedMessages_;  // under threadsLock_
  // Stops from outside that have taken parked threads and not yet joined
  // them; a new worker waits until none is left (under threadsLock_).
  int earlierJoinsInProgress_ = 0;
  std::condition_variable earlierJoined_;

  // The caller's callback object and the calls in flight through it.
  std::mutex callbackLock_;
  std::condition_variable callbackIdle_;
  IDeviceCallback* callback_ = nullptr;
  int callbacksInFlight_ = 0;

  std::atomic<std::uint64_t> currentConnection_{0};  // advanced by each start
  std::atomic<std::uint64_t> proxyConnection_{0};    // the connection whose proxy has the event sink
  std::atomic<bool> connecting_{false};
  std::atomic<bool> cancelled_{false};
  std::atomic<std::uint32_t> linkState_{0};
  std::atomic<bool> storePresent_{false};
  std::atomic<bool> noListingRunning_{true};
  std::atomic<bool> propertyChanged_{false};
  std::atomic<bool> modeRequested_{false};
  std::atomic<std::uint32_t> storageId_{kInitialStorageId};

  std::uint16_t destinationPorts_[4] = {22, 64321, 15740, 8080};
  // The credentials of the latest start, handed to its worker; a field left
  // empty was not given and keeps its value.
  struct StartCredentials {
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::optional<std::string> fingerprint;
    std::uint32_t fingerprintLength = 0;
  };
  std::mutex startCredentialsLock_;
  std::optional<StartCredentials> startCredentials_;  // under startCredentialsLock_
  // The worker thread's own (an earlier worker has ended before a new one
  // writes them).
  char userName_[32] = {};
  char password_[32] = {};
  char fingerprint_[128] = {};
  std::uint32_t fingerprintLength_ = 0;

  LjCriticalSection eventLock_;
  LjConditionVariable eventSignal_;  // woken per queued event; the message thread polls
  std::deque<tagLjEvent> events_;
  std::uint64_t droppedEvents_ = 0;  // guarded by eventLock_
  void pushEvent(const tagLjEvent& event);  // eventLock_ held

  mutable std::mutex partialBufferLock_;
  std::uint32_t partialBufferSize_ = kPartialBufferUnset;
  std::uint32_t captureChunkSize_ = 0;

  std::mutex saveInfoLock_;
  std::string saveFolder_;
  std::string savePrefix_;
  std::int32_t saveNumber_ = -1;

  // Card listings, guarded by the session lock.
  std::vector<std::shared_ptr<DzMtpFolderInfo>> folders_;
  std::map<std::uint32_t, std::vector<std::shared_ptr<DzMtpContentsInfo>>> contents_;
  // The contents that GetContentsInfo has described. Kept apart from the
  // entries because a size of 0 is a real size (an empty file on the card),
  // not a sign that the entry was never described.
  std::set<std::uint32_t> described_;
};

}  // namespace DZSDK
