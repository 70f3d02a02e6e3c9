#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "camera-sdk/core/LjClock.hpp"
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
class LjSDKDevicePollingThread {
 public:
  LjSDKDevicePollingThread(LjSDKDevice* session, std::uint32_t mode);
  ~LjSDKDevicePollingThread();
  LjSDKDevicePollingThread(const LjSDKDevicePollingThread&) = delete;
  LjSDKDevicePollingThread& operator=(const LjSDKDevicePollingThread&) = delete;

  DzError StartPollingThread();
  // Sets the cancel flag and wakes the thread; does not wait.
  DzError CancelPollingThread();
  // Cancels and joins. Must not run on the worker thread itself.
  DzError StopPollingThread();

  void SetPollingIntervalSettings(const LjPollingIntervalSettings& settings);
  LjPollingIntervalSettings GetPollingIntervalSettings() const;

  bool IsReconnecting() const noexcept { return reconnecting_.load(); }
  void SetReconnectFlag(std::uint32_t reconnect) noexcept { reconnectFlag_.store(reconnect); }
  bool IsRunningPollingFunction() const noexcept { return !cancel_.IsSet(); }
  bool IsCurrentThread() const noexcept;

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

  LjSDKDevice* session_;
  const std::uint32_t mode_;
  mutable std::mutex settingsLock_;
  LjPollingIntervalSettings settings_;
  std::thread thread_;
  LjCancelSignal cancel_;
  std::atomic<bool> reconnecting_{false};
  std::atomic<std::uint32_t> reconnectFlag_{1};
  bool fullReadPending_ = false;
  int phase_ = 1;
  std::uint64_t lastPropertyRead_ = 0;
  std::uint64_t lastCommandSend_ = 0;
  std::uint64_t lastRemoteTransfer_ = 0;
};

}  // namespace DZSDK
