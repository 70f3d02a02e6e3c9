#pragma once

#include <cstdint>
#include <thread>

#include "camera-sdk/core/LjClock.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"

namespace DZSDK {

class LjSDKDevice;

// The message thread: every 50 ms hands one queued event to the caller's
// callback object (warnings and extended warnings).
class LjSDKDeviceMessagePollingThread {
 public:
  static constexpr std::uint64_t kIntervalMs = 50;

  explicit LjSDKDeviceMessagePollingThread(LjSDKDevice* session);
  ~LjSDKDeviceMessagePollingThread();
  LjSDKDeviceMessagePollingThread(const LjSDKDeviceMessagePollingThread&) = delete;
  LjSDKDeviceMessagePollingThread& operator=(const LjSDKDeviceMessagePollingThread&) = delete;

  DzError StartMessagePollingThread();
  DzError CancelMessagePollingThread();
  DzError StopMessagePollingThread();
  bool IsCurrentThread() const noexcept;

 private:
  void run();

  LjSDKDevice* session_;
  std::thread thread_;
  LjCancelSignal stop_;
};

}  // namespace DZSDK
