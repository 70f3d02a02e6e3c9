#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "camera-sdk/core/LjSDKAdaptorManager.hpp"
#include "camera-sdk/core/LjSDKDevice.hpp"
#include "camera-sdk/core/VericManager.hpp"
#include "camera-sdk/core/VoDederorType.hpp"

namespace DZSDK {

// Owns the device sessions and with them the device handles: a handle is
// valid exactly while the session list holds the session it names. Each new
// session gets a handle of its own from a counter of the process, so a
// handle names one session only and is never given out again once its
// session has gone: a stale handle stays unknown. Every
// lookup happens under the session lock and hands the session out by shared
// reference, so a session outlives a call that races its ReleaseDevice.
//
// The manager owns the sessions and, through them, their threads: a session
// leaves it only once every thread of it has been joined. Whether Connect
// makes or restarts a session is decided under the session lock, and the
// session counts as connecting from that decision on. A session removed
// from the list starts no thread any more.
class LjSDKDeviceManager {
 public:
  // Sessions of one kind that may be connected at once.
  static constexpr std::uint16_t kMaxConnectedSessions = 127;
  static constexpr std::size_t kMaxHostNameUnits = 39;

  // Builds new sessions (running LjSDKDevice sessions unless a test puts
  // its own in).
  using SessionFactory = std::shared_ptr<LjSDKDevice> (*)(LjSDKDeviceSetup setup);

  explicit LjSDKDeviceManager(std::shared_ptr<LjSDKAdaptorManager> adaptorManager);
  ~LjSDKDeviceManager();
  LjSDKDeviceManager(const LjSDKDeviceManager&) = delete;
  LjSDKDeviceManager& operator=(const LjSDKDeviceManager&) = delete;

  static void SetSessionFactory(SessionFactory factory) noexcept;

  DzError ConnectDevice(const std::shared_ptr<DzCameraObjectInfo>& descriptor, IDeviceCallback* callback,
                        DzDeviceHandle* deviceHandle, const std::shared_ptr<VericManager>& monitor, std::uint32_t mode,
                        std::uint32_t reconnecting, const char* userId, const char* userPassword,
                        const char* fingerprint, std::uint32_t fingerprintSize, const std::uint16_t* hostName);
  DzError DisconnectDevice(DzDeviceHandle handle);
  DzError Finalize(DzDeviceHandle handle);
  bool IsValidHandle(DzDeviceHandle handle);
  // The session a handle names, kept alive for the caller; null when none.
  std::shared_ptr<LjSDKDevice> FindSession(DzDeviceHandle handle);
  std::uint32_t CheckDeviceConnectionStatus(const DzCameraObjectInfo& descriptor);
  std::uint16_t GetConnectedDeviceCount(VoDederorType isNetwork);
  std::shared_ptr<LjSDKDevice> SearchDeviceHandle(VoDederorType isNetwork, const DzCameraObjectInfo& descriptor);
  std::int64_t GetDownloadStandbySize();
  void SetLogSettings(std::uint32_t settings) noexcept { logSettings_ = settings; }

  // The 696-byte network identifier record of a camera; returns its size.
  static std::uint32_t CreateCameraObjectInfo_Ether(std::unique_ptr<std::uint8_t[]>& out, const char* modelName,
                                                    const std::uint8_t* mac, std::uint32_t ipv4,
                                                    std::uint32_t modelCode, std::uint32_t sshSupport);
  // The 36-character camera GUID and its NUL (37 bytes).
  static std::uint32_t MakeCameraUUID(char* out, std::uint32_t modelCode, const std::uint8_t* mac);

  // Local forwarding-port offsets of SSH sessions, always below 256.
  std::uint16_t GetDestinationSocketPortOffset() noexcept;
  std::uint16_t FeedbackDestinationSocketPortOffset(std::uint16_t offset) noexcept;

  const std::shared_ptr<LjSDKAdaptorManager>& GetAdaptorManager() const noexcept { return adaptorManager_; }

 private:
  static bool credentialsIncomplete(std::uint32_t sshSupport, const char* userId, const char* userPassword,
                                    const char* fingerprint, std::uint32_t fingerprintSize);
  std::uint16_t connectedCountLocked(VoDederorType isNetwork) const;
  std::shared_ptr<LjSDKDevice> findLocked(DzDeviceHandle handle) const;
  DzError restart(IDeviceCallback* callback, DzDeviceHandle handle, std::uint32_t mode, std::uint32_t reconnecting,
                  const char* userId, const char* userPassword, const char* fingerprint,
                  std::uint32_t fingerprintSize, const std::uint16_t* hostName);

  // Stops, joins and finalises a session already taken out of the list; from
  // inside a callback (a session thread) it only cancels, and keeps the
  // session in retired_ for a later join.
  void endRemovedSession(std::shared_ptr<LjSDKDevice> session);
  // Joins the threads of retired sessions and lets them go; nothing on a
  // session thread.
  void reapRetired();

  std::shared_ptr<LjSDKAdaptorManager> adaptorManager_;
  std::vector<std::shared_ptr<LjSDKDevice>> sessions_;  // under lock_
  // Removed sessions whose threads are still to be joined.
  std::vector<std::shared_ptr<LjSDKDevice>> retired_;   // under lock_
  mutable std::recursive_mutex lock_;
  std::atomic<std::uint32_t> logSettings_{0};
  std::atomic<std::uint16_t> portOffset_{0};
  // The last handle given out, for every manager of the process.
  static std::atomic<DzDeviceHandle> lastHandle_;
};

}  // namespace DZSDK
