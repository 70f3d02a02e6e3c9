/*
 * Drives one session's worker thread: runPollingLoop wraps pollingLoop, which connects, reads the
 * properties once, then runs polling until it returns. A lost link leads to reconnect attempts
 * unless the mode is contents transfer or the reconnect flag is 0. polling picks one task per
 * round through getCurruntTask, sleeps loopWait between rounds, and tolerates Adaptor_GetInfo
 * failures for errorGrace ms before reporting the link as lost. Timings sit in settings_, read and
 * written under settingsLock_ by any thread, while the task clocks and phase_ belong to the worker
 * alone. CancelPollingThread sets cancel_, which every wait and loop here checks.
 */
#include "camera-sdk/core/LjSDKDevicePollingThread.hpp"

#include <algorithm>
#include <vector>

#include "camera-sdk/core/LjSDKDevice.hpp"

namespace DZSDK {

namespace {

constexpr std::uint64_t kKeep = LjCoreSettings::kKeep;
constexpr DzError kConnect820E = 0x820E;
constexpr DzError kConnect820F = 0x820F;

// Connect failures that reach the caller as they are; others become a
// time-out.
DzError mapConnectFailure(DzError code) {
  // Connect_Connect, Connect_ConnectIP, Connect_SessionAlreadyOpened and the two code ranges pass
  // through unchanged; any other code becomes Connect_TimeOut.
  if (code == DzErrorCode::Connect_Connect || code == DzErrorCode::Connect_ConnectIP) return code;
  if (code >= DzErrorCode::Connect_FailRejected && code <= kConnect820F) return code;
  if (code == DzErrorCode::Connect_SessionAlreadyOpened) return code;
  if (code >= DzErrorCode::Connect_SSH_NotSupported && code <= DzErrorCode::Connect_RemoteTransfer_NotSupported) {
    return code;
  }
  return DzErrorCode::Connect_TimeOut;
}

}  // namespace

LjPollingIntervalSettings DefaultPollingIntervalSettings() noexcept {
  // The sixteen values fill LjCoreSettings in declaration order, so their positions must follow
  // that layout.
  return LjPollingIntervalSettings{100, 33, 1, 10, 10, 300, 260999, 2000, 0, 30000, 30000, 80, 50, 300, 2400000, 50};
}

LjPollingIntervalSettings KeepAllPollingIntervalSettings() noexcept {
  // Every field is kKeep, so passing this to SetPollingIntervalSettings leaves each timing as it
  // is, and neither errorGrace preset fires.
  return LjPollingIntervalSettings{kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep,
                                   kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep};
}

bool DPCodesFilter::IsPublic(std::uint32_t code) noexcept {
  // False for the three listed code ranges; every code outside them counts as public.
  return !((code >= 0x0600 && code <= 0x0604) || (code >= 0x0F00 && code <= 0x0F11) ||
           (code >= 0x8000 && code <= 0x8004));
}

LjSDKDevicePollingThread::LjSDKDevicePollingThread(LjSDKDevice* session, std::uint32_t mode,
                                                   std::uint64_t connection)
    : session_(session), mode_(mode), connection_(connection), settings_(DefaultPollingIntervalSettings()) {}

LjSDKDevicePollingThread::~LjSDKDevicePollingThread() { StopPollingThread(); }

bool LjSDKDevicePollingThread::IsCurrentThread() const noexcept { return thread_.IsCurrent(); }

DzError LjSDKDevicePollingThread::StartPollingThread() {
  if (session_) session_->GetLog().OutputLjLogFile(4, "Called StartPollingThread on LjSDKDevicePollingThread.");
  // Without a thread the session stays unconnected; the result is 0 all the same.
  thread_.Start([this] { runPollingLoop(); });
  return DzErrorCode::None;
}

DzError LjSDKDevicePollingThread::CancelPollingThread() {
  // The cancel_ check makes a second call do nothing, so SetCancelReceiveRetry reaches the session
  // once per thread; before the thread is started nothing happens.
  if (thread_.IsStarted() && !cancel_.IsSet()) {
    if (session_) session_->SetCancelReceiveRetry();
    cancel_.Set();
  }
  return DzErrorCode::None;
}

DzError LjSDKDevicePollingThread::StopPollingThread() {
  CancelPollingThread();
  // Stopped from one of its own callbacks, the thread ends by itself once the
  // callback returns; the owner joins it later.
  thread_.Join();
  return DzErrorCode::None;
}

void LjSDKDevicePollingThread::SetPollingIntervalSettings(const LjPollingIntervalSettings& incoming) {
  std::lock_guard lock(settingsLock_);
  // Both structures are read as sixteen consecutive uint64 words; a word equal to kKeep leaves the
  // current value, and words 9 and 10 are never taken from the caller.
  const auto* in = reinterpret_cast<const std::uint64_t*>(&incoming);
  auto* out = reinterpret_cast<std::uint64_t*>(&settings_);
  for (int i = 0; i < 16; ++i) {
    if (i == 9 || i == 10 || in[i] == kKeep) continue;
    out[i] = in[i];
  }
  // Two error-grace presets come with their own reconnect time-outs.
  if (incoming.errorGrace == 16000) {
    settings_.reconnectTimeout = 200000;
  } else if (incoming.errorGrace == 1000) {
    settings_.reconnectTimeout = 299000;
  }
}

LjPollingIntervalSettings LjSDKDevicePollingThread::GetPollingIntervalSettings() const {
  std::lock_guard lock(settingsLock_);
  // A copy is returned, so callers read one consistent set of timings without holding the lock.
  return settings_;
}

bool LjSDKDevicePollingThread::sleepMs(std::uint64_t milliseconds) {
  // Returns the clock's result; callers here ignore it and check cancel_ themselves.
  return LjClock::Get().Sleep(milliseconds, &cancel_);
}

void LjSDKDevicePollingThread::runPollingLoop() {
  if (!session_) return;
  const LjSDKDevice::ServingConnection serving(session_, connection_);
  // The session gets cancel_ for its retries and loses it again before this function returns,
  // since cancel_ belongs to this object.
  session_->TakeOverFromEarlierThreads();
  session_->SetRetryInterrupt(&cancel_);
  session_->GetLog().OutputLjLogFile(4, "Called runPollingLoop on LjSDKDevicePollingThread.");
  const DzError result = pollingLoop();
  // On failure the error callback runs before the disconnect; in contents-transfer mode a
  // Connect_Disconnected result with a store present also calls doSetContentsTransferMode(0) and
  // waits a second, which a cancel can cut short.
  if (result != DzErrorCode::None) {
    session_->OnError(result);
    if (mode_ == DzSdkControlMode_ContentsTransfer && result == DzErrorCode::Connect_Disconnected &&
        session_->IsStorePresent()) {
      session_->doSetContentsTransferMode(0);
      sleepMs(1000);
    }
  }
  // DisConnect(true) and OnDisconnected run for every outcome, so the caller always hears the
  // final result, None included.
  session_->DisConnect(true);
  session_->OnDisconnected(result);
  session_->SetRetryInterrupt(nullptr);
  // A session that ended cleanly keeps its thread until it is stopped.
  if (result == DzErrorCode::None) {
    while (!cancel_.IsSet()) sleepMs(100);
  }
}

DzError LjSDKDevicePollingThread::pollingLoop() {
  if (!session_) return DzErrorCode::Connect_TimeOut;
  phase_ = 1;
  const DzError connected = session_->Connect();
  // Only the first connect's failure is mapped; failures inside the reconnect loop below are
  // returned or retried as they are.
  if (connected != DzErrorCode::None) return mapConnectFailure(connected);
  // The first read passes 0, the value polling also uses while a full read is pending after a
  // reconnect.
  const DzError first = doGetPropertyTask(0);
  if (first != DzErrorCode::None) return first;

  for (;;) {
    const DzError loop = polling();
    if (loop == DzErrorCode::None) return DzErrorCode::None;
    // Only storage full ends the session as itself; every other non-None result of polling counts
    // as a lost link.
    if (loop == DzErrorCode::File_StorageFull) return loop;
    // The link is lost.
    if (mode_ == DzSdkControlMode_ContentsTransfer) return DzErrorCode::Connect_Disconnected;
    // reconnectFlag_ is read once per lost link, so clearing it during a reconnect does not stop
    // the attempts already running.
    if (reconnectFlag_.load() == 0) return DzErrorCode::Connect_Disconnected;
    // The reconnect deadline counts from this moment, not from each attempt.
    const std::uint64_t lostAt = now();
    session_->OnWarning(DzWarningCode::Connect_Reconnecting);
    reconnecting_.store(true);
    // The broken link is closed once, before the first attempt.
    session_->DisConnect(false);
    for (;;) {
      phase_ = 1;
      const DzError attempt = session_->Connect();
      if (attempt == DzErrorCode::None) {
        session_->OnWarning(DzWarningCode::Connect_Reconnected);
        // fullReadPending_ makes the next property task pass 0, as the first read did.
        fullReadPending_ = true;
        reconnecting_.store(false);
        break;
      }
      // These two codes end reconnecting at once and reach the caller unmapped.
      if (attempt == kConnect820E || attempt == kConnect820F) {
        reconnecting_.store(false);
        return attempt;
      }
      const LjPollingIntervalSettings timing = GetPollingIntervalSettings();
      // Each failed attempt waits retryWait twice; a cancel during either wait is caught by the
      // check right after.
      sleepMs(timing.retryWait);
      sleepMs(timing.retryWait);
      if (cancel_.IsSet()) {
        session_->GetLog().OutputLjLogFile(1, "%s:%d: Canceled", "pollingLoop", 461);
        reconnecting_.store(false);
        return DzErrorCode::Connect_Disconnected;
      }
      // With reconnectTimeout 200000 and the link lost at t=5000, an attempt failing at t=205001
      // returns Reconnect_TimeOut; the check follows the waits, so one more attempt can start
      // shortly before the deadline.
      if (now() - lostAt > timing.reconnectTimeout) {
        reconnecting_.store(false);
        return DzErrorCode::Reconnect_TimeOut;
      }
    }
  }
}

int LjSDKDevicePollingThread::getCurruntTask() {
  const LjPollingIntervalSettings timing = GetPollingIntervalSettings();
  const std::uint64_t current = now();
  // A queued command wins whenever commandInterval has passed since the last send, whatever phase_
  // holds, even during a contents transfer.
  if (current - lastCommandSend_ >= timing.commandInterval && !session_->IsCommandEmpty()) return Task_Command;
  if (mode_ == DzSdkControlMode_ContentsTransfer && session_->IsRunningContentsTransfer()) return Task_None;
  // The rotation of the tasks these sessions run: property reads, then the
  // remote-transfer step of mode 2; each walk starts where the last ended.
  if (phase_ == 1) {
    // From 1, phase_ moves to 7 and offers a property read; the next call, finding 7, resets it to
    // 1 and offers the remote-transfer step, so with both due the order is property, remote
    // transfer, property. A property read runs when propertyInterval has passed or the session's
    // changed flag is set, and choosing it clears that flag.
    phase_ = 7;
    if (current - lastPropertyRead_ >= timing.propertyInterval || session_->GetDevicePropChangedFlg()) {
      session_->SetDevicePropChangedFlg(false);
      return Task_Property;
    }
  }
  phase_ = 1;
  if (mode_ == DzSdkControlMode_RemoteTransfer && current - lastRemoteTransfer_ >= timing.remoteTransferInterval) {
    return Task_RemoteTransfer;
  }
  return Task_None;
}

DzError LjSDKDevicePollingThread::doGetPropertyTask(std::uint32_t fullRead) {
  // The stamp is taken again after the load, so propertyInterval counts from the end of a slow
  // read.
  lastPropertyRead_ = now();
  if (!session_) {
    fullReadPending_ = false;
    return DzErrorCode::None;
  }
  // During a running contents transfer the read is skipped as a success and fullReadPending_ stays
  // as it was.
  if (session_->IsRunningContentsTransfer()) return DzErrorCode::None;
  const bool forceEnable = session_->GetForceEnableFlag();
  session_->GetLog().OutputLjLogFile(64, "Start to get prop on polling.");
  std::uint32_t changed = 0;
  std::uint32_t liveViewChanged = 0;
  const DzError load = session_->doLoadDeviceProperties(fullRead, changed, liveViewChanged, false);
  session_->GetLog().OutputLjLogFile(64, "End to get prop on polling.");
  lastPropertyRead_ = now();
  if (load == DzErrorCode::None) {
    fullReadPending_ = false;
    return DzErrorCode::None;
  }
  // A result with the 0x8000 bit is a failure; any other nonzero result is taken as a partial
  // load: a full read stays pending only if the force-enable flag was on before and went off
  // during the load, and changes are still reported.
  if (load & 0x8000) {
    session_->GetLog().OutputLjLogFile(8, "Failed to get prop on polling.");
    return load;
  }
  fullReadPending_ = forceEnable && !session_->GetForceEnableFlag();
  if (changed != 0) session_->NotifyChangedProperties();
  return DzErrorCode::None;
}

DzError LjSDKDevicePollingThread::sendCommandTask() {
  // The stamp is taken before sending, so commandInterval counts from the start of the send.
  lastCommandSend_ = now();
  session_->GetLog().OutputLjLogFile(64, "Start to send cmd on polling.");
  bool extended = false;
  const DzError result = session_->SendCommandToAdapter(extended);
  session_->GetLog().OutputLjLogFile(64, "End to send cmd on polling.");
  if (result != DzErrorCode::None) session_->GetLog().OutputLjLogFile(8, "Failed to send cmd on polling.");
  return result;
}

DzError LjSDKDevicePollingThread::polling() {
  if (!session_) return DzErrorCode::Polling_Unknown;
  // Time of the first Adaptor_GetInfo failure of the current streak; 0 means no streak.
  std::uint64_t firstError = 0;
  while (!cancel_.IsSet()) {
    const int task = getCurruntTask();
    DzError result = DzErrorCode::None;
    bool resultTask = false;
    switch (task) {
      case Task_Property: {
        std::uint32_t fullRead = 1;
        // A pending full read or link state 2 makes this read pass 0, after the session's link
        // state is reset.
        if (fullReadPending_ || session_->GetLinkState() == 2) {
          fullRead = 0;
          session_->ResetLinkStateAfterRecovery();
        }
        result = doGetPropertyTask(fullRead);
        resultTask = true;
        break;
      }
      case Task_Command:
        result = sendCommandTask();
        resultTask = true;
        break;
      case Task_RemoteTransfer:
        // The remote-transfer slot only stamps its time and gives no result, so it neither ends
        // nor clears an error streak.
        lastRemoteTransfer_ = now();
        break;
      default:
        break;
    }
    if (resultTask && result != DzErrorCode::None) {
      // Storage full drains the command queue before ending, with each send's result ignored.
      if (result == DzErrorCode::File_StorageFull) {
        session_->GetLog().OutputLjLogFile(8, "Occured error of storage full on polling.");
        while (!session_->IsCommandEmpty()) sendCommandTask();
        return DzErrorCode::File_StorageFull;
      }
      if (result == DzErrorCode::Connect_GetProperty) {
        session_->GetLog().OutputLjLogFile(8, "Occured error to get prop on polling.");
        return DzErrorCode::Connect_Disconnected;
      }
      // Adaptor_GetInfo is the only failure tolerated; any other code is returned to pollingLoop
      // as it is.
      if (result != DzErrorCode::Adaptor_GetInfo) return result;
      const std::uint64_t current = now();
      // With errorGrace 2000 and a first failure at t=10000, a failure at t=11999 is retried and
      // one at t=12000 returns Connect_Disconnected.
      if (firstError == 0) {
        session_->GetLog().OutputLjLogFile(8, "Occurred connection error first time on polling.");
        firstError = current;
      } else if (firstError + GetPollingIntervalSettings().errorGrace <= current) {
        session_->GetLog().OutputLjLogFile(8, "Occurred connection error and need to reconnect on polling.");
        return DzErrorCode::Connect_Disconnected;
      } else {
        session_->GetLog().OutputLjLogFile(8, "Occurred connection error at the time of retry on polling.");
      }
      // After a tolerated failure the next round follows after 1 ms instead of loopWait.
      sleepMs(1);
      continue;
    }
    // Only a successful property or command task ends an error streak; rounds with no task keep
    // it.
    if (firstError != 0 && resultTask) {
      session_->GetLog().OutputLjLogFile(4, "Recovered connection error on polling.");
      firstError = 0;
    }
    sleepMs(GetPollingIntervalSettings().loopWait);
  }
  session_->GetLog().OutputLjLogFile(1, "%s:%d: done.", "polling", 624);
  // polling returns None only once cancel_ is set, which pollingLoop passes on as a clean end.
  return DzErrorCode::None;
}

}  // namespace DZSDK
