#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "camera-sdk/core/LjClock.hpp"
#include "camera-sdk/core/LjSessionThread.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"
#include "camera-sdk/include/DZSDK/LjCoreSettings.hpp"

namespace DZSDK {

class LjSDKDevice;

// The sixteen millisecond timings of the worker thread; the same layout the
// plug-in fills, where all ones keeps the current value.
using LjPollingIntervalSettings = LjCoreSettings;

LjPollingIntervalSettings DefaultPollingIntervalSettings() noexcept;
LjPollingIntervalSettings KeepAllPollingIntervalSettings() noexcept;

// Property codes that the change notification never reports.
struct DPCodesFilter {
  static bool IsPublic(std::uint32_t code) noexcept;
};

// The worker thread of a session: connects, reads the properties once in
// full, then picks one task at a time (queued command, property read) until
// the link breaks or the thread is cancelled; reconnects outside
// contents-transfer mode. Times run on the injectable monotonic clock.
// The session owns this object and joins its thread; the thread holds no
// reference to the session.
class LjSDKDevicePollingThread {
 public:
  // connection: the session's connection this thread serves.
  LjSDKDevicePollingThread(LjSDKDevice* session, std::uint32_t mode, std::uint64_t connection);
  ~LjSDKDevicePollingThread();
  LjSDKDevicePollingThread(const LjSDKDevicePollingThread&) = delete;
  LjSDKDevicePollingThread& operator=(const LjSDKDevicePollingThread&) = delete;

  DzError StartPollingThread();
  // Sets the cancel flag and wakes the thread; does not wait.
  DzError CancelPollingThread();
  // Cancels and joins; on the worker thread itself it only cancels, and the
  // owner joins later (a later StopPollingThread, or the destructor).
  DzError StopPollingThread();

  void SetPollingIntervalSettings(const LjPollingIntervalSettings& settings);
  LjPollingIntervalSettings GetPollingIntervalSettings() const;

  bool IsReconnecting() const noexcept { return reconnecting_.load(); }
  void SetReconnectFlag(std::uint32_t reconnect) noexcept { reconnectFlag_.store(reconnect); }
  bool IsRunningPollingFunction() const noexcept { return !cancel_.IsSet(); }
  bool IsCurrentThread() const noexcept;
  bool IsThreadStarted() const noexcept { return thread_.IsStarted(); }

  // The task codes of the rotation.
  enum Task : int { Task_None = 0, Task_Property = 1, Task_Command = 4, Task_RemoteTransfer = 7 };

 private:
  void runPollingLoop();
  DzError pollingLoop();
  DzError polling();
  int getCurruntTask();
  DzError doGetPropertyTask(std::uint32_t fullRead);
  DzError sendCommandTask();
  bool sleepMs(std::uint64_t milliseconds);
  std::uint64_t now() const { return LjClock::Get().NowMs(); }

  LjSDKDevice* session_;                          // set at construction; outlives this object
  const std::uint32_t mode_;
  const std::uint64_t connection_;                // the session's connection this thread serves
  mutable std::mutex settingsLock_;
  LjPollingIntervalSettings settings_;            // any thread, under settingsLock_
  LjSessionThread thread_;                        // the owning session's thread starts and joins it
  LjCancelSignal cancel_;                         // set by any thread, read by the worker
  std::atomic<bool> reconnecting_{false};         // written by the worker, read by callers
  std::atomic<std::uint32_t> reconnectFlag_{1};   // written by callers, read by the worker
  // The worker thread's own.
  bool fullReadPending_ = false;
  int phase_ = 1;
  std::uint64_t lastPropertyRead_ = 0;
  std::uint64_t lastCommandSend_ = 0;
  std::uint64_t lastRemoteTransfer_ = 0;
};

}  // namespace DZSDK
