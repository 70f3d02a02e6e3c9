// Camera events: the sink the plug-in calls on its receiving thread, their
// translation into queued warnings and session actions, and the queue the
// message thread drains.

#include <strings.h>

#include <algorithm>

#include "camera-sdk/core/LjSDKDevice.hpp"
#include "camera-sdk/core/MtpContentsTransferThread.hpp"
#include "camera-sdk/core/proxy/PTPProxy3_0.hpp"

namespace DZSDK {

namespace {

// A warning chosen by the first parameter from a run of codes; 0 for none.
std::uint32_t pick(std::uint32_t p1, std::initializer_list<std::uint32_t> codes) {
  if (p1 >= codes.size()) return 0;
  return *(codes.begin() + p1);
}

std::uint32_t run(std::uint32_t p1, std::uint32_t first, std::uint32_t count) {
  return p1 < count ? first + p1 : 0;
}

}  // namespace

bool LjSDKDevice::isValidEvent(std::uint16_t code) noexcept {
  if (code == 0x4004 || code == 0x4005 || code == 0xFFF4 || code == 0xFFF5 || code == 0xFFF6) return true;
  if (code < 0xC201 || code > 0xC240) return false;
  constexpr std::uint64_t kVendorMask = 0x81C800BE36C9FFFFull;
  return ((kVendorMask >> (code - 0xC201)) & 1u) != 0;
}

void LjSDKDevice::handleEventCallback(void* context, std::uint16_t code, std::uint32_t p1, std::uint32_t p2,
                                      std::uint32_t p3) {
  auto* session = static_cast<LjSDKDevice*>(context);
  if (!session || !isValidEvent(code)) return;
  // The event belongs to the connection whose proxy has the sink; an ended
  // connection's event changes nothing of the one after it.
  const ServingConnection serving(session, session->proxyConnection_.load());
  if (session->servesEndedConnection()) return;
  session->AddReceivedEventToQueue(code, p1, p2, p3);
}

// A repeat of the newest queued event adds nothing and is dropped. When the
// queue is full, the oldest event of the same code goes (a newer one says
// what it said), else the oldest of all. Drops are logged, the first of a
// session and then every 256th, so a flood cannot flood the log either.
void LjSDKDevice::pushEvent(const tagLjEvent& event) {
  if (servesEndedConnection()) return;
  bool dropped = false;
  if (!events_.empty() && events_.back() == event) {
    dropped = true;
  } else {
    if (events_.size() >= kMaxQueuedEvents) {
      auto sameCode = std::find_if(events_.begin(), events_.end(),
                                   [&](const tagLjEvent& queued) { return queued.code == event.code; });
      events_.erase(sameCode != events_.end() ? sameCode : events_.begin());
      dropped = true;
    }
    events_.push_back(event);
  }
  if (dropped && droppedEvents_++ % 256 == 0) {
    log_.OutputLjLogFile(4, "[%s] Event queue: 0x%X coalesced or oldest dropped (%llu so far, %zu queued).", "session",
                         event.code, static_cast<unsigned long long>(droppedEvents_), events_.size());
  }
}

std::size_t LjSDKDevice::QueuedEventCount() {
  std::lock_guard lock(eventLock_);
  return events_.size();
}

void LjSDKDevice::AddWarningToQueue(std::uint32_t code, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) {
  std::lock_guard lock(eventLock_);
  pushEvent(tagLjEvent{code, p1, p2, p3});
  eventSignal_.WakeUp();
}

tagLjEvent LjSDKDevice::getEvent() {
  std::lock_guard lock(eventLock_);
  // A message thread of an ended connection takes nothing of the next one's.
  if (events_.empty() || servesEndedConnection()) return {};
  const tagLjEvent event = events_.front();
  events_.pop_front();
  return event;
}

void LjSDKDevice::ClearEventQueue() {
  std::lock_guard lock(eventLock_);
  events_.clear();
}

void LjSDKDevice::queueInternalCommand(std::uint32_t code, std::uint64_t value) {
  DzDeviceProperty property;
  property.SetCode(code);
  property.SetValueType(3);
  property.SetCurrentValue(value);
  commandQueue_->push_back(std::make_shared<CommandSendParameter>(property));
}

void LjSDKDevice::receiveStoreEvent(bool added, std::uint32_t storageId) {
  if (mode_ != DzSdkControlMode_ContentsTransfer) return;
  modeRequested_.store(false);
  storageId_.store(storageId);
  if (added) {
    storePresent_.store(true);
    queueInternalCommand(kInternalStorageStatus, 0x4004);
    return;
  }
  if (!storePresent_.exchange(false)) return;
  if (!cancelled_.load()) queueInternalCommand(kInternalTransferCancel, 2);
  queueInternalCommand(kInternalStorageStatus, 0x4005);
}

void LjSDKDevice::AddReceivedEventToQueue(std::uint32_t code, std::uint32_t p1, std::uint32_t p2, std::uint32_t p3) {
  bool notifyChange = false;
  {
    std::lock_guard lock(eventLock_);
    auto queue = [&](std::uint32_t warning, std::uint32_t a = 0, std::uint32_t b = 0, std::uint32_t c = 0) {
      if (warning != 0) pushEvent(tagLjEvent{warning, a, b, c});
    };
    switch (code) {
      case 0x4004:
        log_.OutputLjLogFile(4, "[%s] StoreAdded. ID[0x%04X]", LjLogUtil::MinutesSecondsNow().c_str(), storageId_.load());
        receiveStoreEvent(true, p1);
        break;
      case 0x4005:
        log_.OutputLjLogFile(4, "[%s] StoreRemoved.", LjLogUtil::MinutesSecondsNow().c_str());
        receiveStoreEvent(false, kInitialStorageId);
        break;
      case 0xFFF5:
        queue(DzWarningCode::NetworkErrorRecovered);
        linkState_.store(2);
        break;
      case 0xFFF6:
        linkState_.store(1);
        queue(DzWarningCode::NetworkErrorOccurred);
        properties_.SetDisableOnDeviceProperties(false, nullptr);
        commandQueue_->clear();
        notifyChange = true;
        break;
      case 0xC203:
        if (strcasecmp(record_.connectionTypeName, "USB") != 0) propertyChanged_.store(true);
        break;
      case 0xC205: queue(run(p1, 0x20012, 5)); break;
      case 0xC206: queue(0x20011); break;
      case 0xC208: queue(run(p1, 0x2003F, 3)); break;
      case 0xC209: queue(run(p1, 0x20027, 3)); break;
      case 0xC20A: queue(run(p1, 0x2000C, 4)); break;
      case 0xC20B: queue(pick(p1, {0x2000A, 0x2000B, 0x20009, 0x2001B})); break;
      case 0xC20C: queue(0x2006E); break;
      case 0xC20D:
        if (mode_ == DzSdkControlMode_ContentsTransfer) {
          queue(p1 == 1 ? DzWarningCode::ContentsTransferMode_DeviceBusy
                        : p1 == 2 ? DzWarningCode::ContentsTransferMode_StatusError
                                  : DzWarningCode::ContentsTransferMode_Invalid);
        }
        break;
      case 0xC20E: queue(run(p1, 0x2001C, 3)); break;
      case 0xC210: queue(p1 >= 1 ? pick(p1 - 1, {0x20038, 0x20039, 0x2007A}) : 0); break;
      case 0xC211: {
        static constexpr std::uint32_t kFirst[] = {0x20058, 0x2005C, 0x20060, 0x20064};
        if (p2 >= 1 && p2 <= 4) queue(run(p1, kFirst[p2 - 1], 3));
        break;
      }
      case 0xC214:
        if (p2 == 0x20000) queue(run(p1, 0x20042, 5));
        else if (p2 == 0x70000) queue(0x6000E, p1);
        else if (p2 == 0x90000) queue(0x60010, p1);
        break;
      case 0xC217: queue(run(p1, 0x2008F, 4)); break;
      case 0xC218: queue(run(p1, 0x2006B, 3)); break;
      case 0xC21A: queue(0x60012, p1, p2); break;
      case 0xC21B: queue(0x2003A); break;
      case 0xC222:
        if ((p1 >> 16) == 0x9220) {
          queue(p2 == 1 ? 0x20052 : p2 == 2 ? 0x20053 : 0);
        } else if (auto current = proxy()) {
          PTPOperationResultCode results[2] = {};
          std::uint32_t count = 0;
          if (current->ConvertPTPCodeToDZSDKCode(p1, results, count)) {
            for (std::uint32_t i = 0; i < count && i < 2; ++i) queue(0x60002, results[i].kind, results[i].code, p2);
          }
        }
        break;
      case 0xC223: queue(0x60001, p1); break;
      case 0xC224: queue(run(p1, 0x20068, 3)); break;
      case 0xC226: queue(0x2008B); break;
      case 0xC228: queue(0x2008C); break;
      case 0xC238: queue(0x60004, p1 == 1 ? 0 : 0x8700, p1, p2); break;
      case 0xC239: queue(0x60007, p1); break;
      case 0xC240: queue(0x6000D, p1, p2, p3); break;
      default:
        // Firmware, monitoring, playback, display-string and remote-transfer
        // events belong to features these sessions do not serve.
        break;
    }
  }
  if (notifyChange) NotifyChangedProperties();
}

}  // namespace DZSDK
