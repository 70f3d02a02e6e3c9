/*
 * Runs a session's message thread, which every kIntervalMs asks the session for one queued event
 * and passes warnings to the session's warning callbacks. Start launches run on the owned thread;
 * Cancel only sets stop_, while Stop sets it and joins, as the destructor does through Stop.
 */
#include "camera-sdk/core/LjSDKDeviceMessagePollingThread.hpp"

#include "camera-sdk/core/LjSDKDevice.hpp"

namespace DZSDK {

LjSDKDeviceMessagePollingThread::LjSDKDeviceMessagePollingThread(LjSDKDevice* session, std::uint64_t connection)
    : session_(session), connection_(connection) {}

LjSDKDeviceMessagePollingThread::~LjSDKDeviceMessagePollingThread() { StopMessagePollingThread(); }

bool LjSDKDeviceMessagePollingThread::IsCurrentThread() const noexcept { return thread_.IsCurrent(); }

DzError LjSDKDeviceMessagePollingThread::StartMessagePollingThread() {
  thread_.Start([this] { run(); });
  return DzErrorCode::None;
}

DzError LjSDKDeviceMessagePollingThread::CancelMessagePollingThread() {
  if (thread_.IsStarted()) stop_.Set();
  return DzErrorCode::None;
}

DzError LjSDKDeviceMessagePollingThread::StopMessagePollingThread() {
  if (!thread_.IsStarted()) return DzErrorCode::None;
  stop_.Set();
  thread_.Join();
  return DzErrorCode::None;
}

void LjSDKDeviceMessagePollingThread::run() {
  // The ServingConnection object with connection_ is held for the whole of run, until the loop
  // ends.
  const LjSDKDevice::ServingConnection serving(session_, connection_);
  while (!stop_.IsSet()) {
    if (session_) {
      const tagLjEvent event = session_->getEvent();
      // The code is read as signed, so zero and any code with the top bit set are dropped; of the
      // rest, only codes with the 0x20000 bit reach a callback, and the 0x40000 bit picks the
      // variant that carries three parameters.
      if (static_cast<std::int32_t>(event.code) > 0) {
        const bool warning = (event.code & 0x20000) != 0;
        const bool extended = (event.code & 0x40000) != 0;
        if (warning && extended) {
          session_->OnWarningExt(event.code, static_cast<std::int32_t>(event.param1),
                                 static_cast<std::int32_t>(event.param2), static_cast<std::int32_t>(event.param3));
        } else if (warning) {
          session_->OnWarning(event.code);
        }
      }
    }
    // The pause is handed stop_, so setting it can end the wait before the interval is over.
    LjClock::Get().Sleep(kIntervalMs, &stop_);
  }
}

}  // namespace DZSDK
