#pragma once

#include <cstdint>

#include "camera-sdk/core/LjClock.hpp"
#include "camera-sdk/core/LjSessionThread.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"

namespace DZSDK {

class LjSDKDevice;

// The message thread: every 50 ms hands one queued event to the caller's
// callback object (warnings and extended warnings). The session owns this
// object and joins its thread; the thread holds no reference to the session.
class LjSDKDeviceMessagePollingThread {
 public:
  static constexpr std::uint64_t kIntervalMs = 50;

  // connection: the session's connection this thread serves.
  LjSDKDeviceMessagePollingThread(LjSDKDevice* session, std::uint64_t connection);
  ~LjSDKDeviceMessagePollingThread();
  LjSDKDeviceMessagePollingThread(const LjSDKDeviceMessagePollingThread&) = delete;
  LjSDKDeviceMessagePollingThread& operator=(const LjSDKDeviceMessagePollingThread&) = delete;

  DzError StartMessagePollingThread();
  DzError CancelMessagePollingThread();
  // Stops and joins; on the message thread itself it only stops, and the
  // owner joins later.
  DzError StopMessagePollingThread();
  bool IsCurrentThread() const noexcept;

 private:
  void run();

  LjSDKDevice* session_;     // set at construction; outlives this object
  std::uint64_t connection_;
  LjSessionThread thread_;   // the owning session's thread starts and joins it
  LjCancelSignal stop_;      // set by any thread, read by the message thread
};

}  // namespace DZSDK
