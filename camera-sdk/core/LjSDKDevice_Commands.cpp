// Commands, property writes and session settings: callers queue, the
// worker thread sends.

#include <algorithm>
#include <cstring>

#include "camera-sdk/core/LjSDKDevice.hpp"
#include "camera-sdk/core/LjSDKDevicePollingThread.hpp"
#include "camera-sdk/core/MtpContentsTransferThread.hpp"
#include "camera-sdk/core/proxy/PTPProxy3_0.hpp"
#include "camera-sdk/portability/XpFileOperation.hpp"

namespace DZSDK {

namespace {
// Only this command id is accepted while the session is in contents-transfer mode; SendCommand
// handles it at once instead of queuing it.
constexpr std::uint32_t kCommandCancelContentsTransfer = 8;
// Operation code the proxy must report as executable before SendCommand queues anything.
constexpr std::uint32_t kOperationSendCommand = 0x9207;
// Operation code the proxy must report as executable before SetDeviceProperty queues a write.
constexpr std::uint32_t kOperationSetProperty = 0x9205;
// Warning queued through AddWarningToQueue when the proxy rejects a queued write or command; the
// failure never reaches the original caller as a return value.
constexpr std::uint32_t kWarningOperationInvalid = 0x60003;
}  // namespace

// Checks the request on the caller's thread and queues it; the worker later sends it through
// SendCommandToAdapter, so a None result means queued, not executed.
DzError LjSDKDevice::SendCommand(std::uint32_t commandId, std::uint32_t parameter) {
  // Only the low 16 bits of the parameter are logged, although the full value is queued.
  log_.OutputLjLogFile(4, "Called SendCommand on LjSDKDevice(code: %lx param: %d).",
                       static_cast<unsigned long>(commandId), static_cast<int>(parameter & 0xFFFF));
  if (mode_ == DzSdkControlMode_ContentsTransfer) {
    if (commandId != kCommandCancelContentsTransfer) return DzErrorCode::Contents_RejectRequest;
    // The cancel-enable status drops to 0, with listeners told if it changed, before the transfer
    // thread is asked to cancel.
    DoUpdateCancelContentsTransferEnable(0);
    transfer_->DoTransferCancel(MtpContentsTransferThread::kStateCancel);
    return DzErrorCode::None;
  }
  auto current = proxy();
  // A missing proxy and a proxy that refuses the operation give the same error.
  if (!current || !current->CanExecuteOperationCode(kOperationSendCommand)) return DzErrorCode::Api_InvalidCalled;
  std::uint16_t controlCode = 0;
  // An id with no control code gives Api_Insufficient; a code the camera's extended device info
  // does not list gives Generic_NotSupported.
  if (!current->ConvertDZSDKCommandIdToPTPSDIControlCode(static_cast<DzCommandId>(commandId), controlCode)) {
    return DzErrorCode::Api_Insufficient;
  }
  if (!current->IsExistSDIExtDeviceCode(controlCode)) return DzErrorCode::Generic_NotSupported;
  // The command hook runs when the command is queued, not when the worker sends it.
  properties_.SpecificProcessOnSendCommand(commandId);
  tagSendCommandParameter command;
  command.kind = tagSendCommandParameter::kKindSendCommand;
  command.commandId = commandId;
  command.parameter = parameter;
  // The property code to check is fixed now; at send time the worker looks up that property's
  // latest copy, and 0 means no check.
  command.enableStatusCode = current->GetCheckEnableStatusForSendCommand(static_cast<DzCommandId>(commandId));
  commandQueue_->push_back(std::make_shared<CommandSendParameter>(std::move(command)));
  return DzErrorCode::None;
}

// Accepts codes 1 to 0x6FF whose enable flag is 1 or 3, so the session status codes such as 0x0725
// can never be written.
DzError LjSDKDevice::SetDeviceProperty(DzDeviceProperty* property) {
  if (!property) return DzErrorCode::Generic_InvalidParameter;
  log_.OutputLjLogFile(4, "Called SetDeviceProperty on LjSDKDevice(%lx, %lld).",
                       static_cast<unsigned long>(property->GetCode()),
                       static_cast<long long>(property->GetCurrentValue()));
  if (mode_ == DzSdkControlMode_ContentsTransfer) return DzErrorCode::Contents_RejectRequest;
  auto current = proxy();
  if (!current || !current->CanExecuteOperationCode(kOperationSetProperty)) return DzErrorCode::Api_InvalidCalled;
  const std::uint32_t code = property->GetCode();
  if (code == 0 || code > 0x6FF) return DzErrorCode::Api_InvalidCalled;
  // Code 0x11F skips the enable-flag check and is queued whatever its flag.
  if (code != 0x11F) {
    const std::int32_t flag = properties_.GetPropertiesEnableFlag(code);
    if (flag != 1 && flag != 3) return DzErrorCode::Api_InvalidCalled;
  }
  // The write is queued before the hook runs, so any commands the hook adds are sent after it.
  commandQueue_->push_back(std::make_shared<CommandSendParameter>(*property));
  properties_.SpecificProcessOnSetProperty(*property, *commandQueue_);
  return DzErrorCode::None;
}

// Run by the worker: executes the front command, then pops it whether it succeeded, failed or had
// no proxy, so a failed command is never retried; extendedSent always stays false here.
DzError LjSDKDevice::SendCommandToAdapter(bool& extendedSent) {
  extendedSent = false;
  const std::shared_ptr<CommandSendParameter> command = commandQueue_->front();
  // A null front returns before pop_front, so nothing is removed.
  if (!command) return DzErrorCode::None;
  if (auto current = proxy()) {
    switch (command->GetType()) {
      case CommandSendType_SetProperty: {
        DzDeviceProperty latest;
        // The proxy gets the held copy of the property as its reference, or null when the store
        // lacks that code.
        const bool held = properties_.GetLatestProperty(command->GetProperty()->GetCode(), latest);
        // Sends a copy, so the queued entry is left unchanged.
        DzDeviceProperty value(*command->GetProperty());
        if (current->SetProperty(&value, held ? &latest : nullptr) != DzErrorCode::None) {
          AddWarningToQueue(kWarningOperationInvalid, 2, value.GetCode(), 3);
        }
        break;
      }
      case CommandSendType_SendCommand: {
        const tagSendCommandParameter& send = *command->GetSendCommand();
        // Entries of any other kind are dropped unsent by the pop below.
        if (send.kind != tagSendCommandParameter::kKindSendCommand) break;
        DzDeviceProperty check;
        // An enableStatusCode of 0 skips the lookup and sends no check property.
        const bool held = send.enableStatusCode != 0 && properties_.GetLatestProperty(send.enableStatusCode, check);
        const DzError result = current->SendCommand(send.commandId, static_cast<std::uint32_t>(send.parameter),
                                                    held ? &check : nullptr);
        if (result != DzErrorCode::None) {
          // Maps the failure to the warning's reason: Api_Insufficient gives 3, Api_InvalidCalled
          // gives 4, any other error gives 2.
          const std::uint32_t reason = result == DzErrorCode::Api_Insufficient    ? 3
                                       : result == DzErrorCode::Api_InvalidCalled ? 4
                                                                                  : 2;
          AddWarningToQueue(kWarningOperationInvalid, 3, send.commandId, reason);
        }
        break;
      }
      // Commands the session queues for itself, such as the transfer-mode request made after a
      // connect.
      case CommandSendType_Internal: {
        const DzDeviceProperty& internal = *command->GetProperty();
        const std::uint64_t value = internal.GetCurrentValue();
        switch (internal.GetCode()) {
          case kInternalContentsTransferMode:
            doSetContentsTransferMode(static_cast<std::uint32_t>(value));
            break;
          case kInternalStorageStatus:
            // 0x4004 loads the transfer status properties as present and 0x4005 as absent; any
            // other value is ignored.
            if (value == 0x4004 || value == 0x4005) loadStatusProperties(value == 0x4004);
            break;
          case kInternalTransferCancel:
            transfer_->DoTransferCancel(static_cast<int>(value));
            // The caller is warned that the camera cancelled, after the transfer thread has been
            // told.
            AddWarningToQueue(DzWarningCode::ContentsTransferMode_CanceledFromCamera);
            break;
          default:
            break;
        }
        break;
      }
      default:
        // Data requests and extended commands serve features these
        // sessions do not offer; they leave the queue unexecuted.
        break;
    }
  }
  commandQueue_->pop_front();
  return DzErrorCode::None;
}

// Low 12 bits 1 to 4 give widths 1, 2, 4 and 8 bytes; for example 0x5002 gives 2 and 3 gives 4.
// 0xFFFF returns 0xFFFFFFFF, 0x12002 returns 2, and every other type returns 0.
std::uint32_t LjSDKDevice::GetDataTypeSize(std::uint32_t type) noexcept {
  if (type == 0xFFFF) return 0xFFFFFFFF;
  if (type == 0x12002) return 2;
  const std::uint32_t group = type & 0xF000;
  const std::uint32_t base = type & 0x0FFF;
  if (type > 0xFFFF || group > 0x5000 || base < 1 || base > 4) return 0;
  return 1u << (base - 1);
}

// values holds size bytes of packed elements of the type's width; bit 0x2000 makes it a list of
// allowed values, bit 0x4000 a range whose first two elements are minimum and maximum, and bit
// 0x1000 makes elements signed.
DzError LjSDKDevice::CheckAvailabilityOfValue(std::uint32_t, std::uint64_t value, std::uint32_t type,
                                              std::uint32_t size, const void* values) {
  if (size == 0 || type == 0 || !values) return DzErrorCode::Generic_InvalidParameter;
  // Type 0xFFFF gets its own error, unlike the other rejected types.
  if (type == 0xFFFF) return DzErrorCode::Memory_InvalidPointer;
  const std::uint32_t width = GetDataTypeSize(type);
  if (width == 0 || width > 8) return DzErrorCode::Generic_InvalidParameter;
  const bool isSigned = (type & 0x1000) != 0;
  const auto* bytes = static_cast<const std::uint8_t*>(values);
  auto element = [&](std::uint32_t i) {
    std::uint64_t raw = 0;
    std::memcpy(&raw, bytes + std::size_t{i} * width, width);
    // For example, width 2 and raw 0xFFE2: bit 15 is set, so the upper 48 bits fill with ones and
    // the element compares as -30.
    if (isSigned && width < 8 && (raw >> (width * 8 - 1)) & 1u) raw |= ~0ull << (width * 8);
    return raw;
  };
  // The count rounds down, so trailing bytes short of a whole element are ignored.
  const std::uint32_t count = size / width;
  if (type & 0x2000) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (element(i) == value) return DzErrorCode::None;
    }
    return DzErrorCode::Generic_InvalidParameter;
  }
  if (type & 0x4000) {
    // Elements after the first two, such as a step, are not checked.
    if (count < 2) return DzErrorCode::Generic_InvalidParameter;
    // Signed types compare as int64, so a range of -30 to 30 accepts the value -10 passed as
    // 0xFFFFFFFFFFFFFFF6.
    const bool inside = isSigned ? static_cast<std::int64_t>(element(0)) <= static_cast<std::int64_t>(value) &&
                                       static_cast<std::int64_t>(value) <= static_cast<std::int64_t>(element(1))
                                 : element(0) <= value && value <= element(1);
    return inside ? DzErrorCode::None : DzErrorCode::Generic_InvalidParameter;
  }
  // Types with neither the list nor the range bit never pass.
  return DzErrorCode::Generic_InvalidParameter;
}

// Rebuilds the three transfer status properties from their held copies: present gives flag 2 and a
// status of 1, absent gives 0 everywhere; codes not held are skipped.
void LjSDKDevice::loadStatusProperties(bool present) {
  LjPropertyList list;
  auto add = [&](std::uint32_t code, std::int16_t flag, std::uint64_t value) {
    if (!properties_.IsExistDeviceProperty(code)) return;
    DzDeviceProperty held;
    properties_.GetLatestProperty(code, held);
    auto property = std::make_shared<DzDeviceProperty>(held);
    property->SetPropertyEnableFlag(flag);
    property->SetCurrentValue(value);
    list.push_back(property);
  };
  add(kPropContentsTransferStatus, present ? 2 : 0, present ? 1 : 0);
  add(kPropContentsTransferCancelEnableStatus, present ? 2 : 0, 0);
  add(kPropContentsTransferProgress, present ? 2 : 0, 0);
  std::uint32_t flags = 0;
  {
    std::lock_guard lock(sessionLock_);
    properties_.LoadDeviceProperties(list, flags, false, nullptr);
  }
  // Listeners are told only after the session lock is released, and only if the load changed
  // something.
  if (flags & LjSDKDevicePropertyCore::kDevicePropertiesChanged) NotifyChangedProperties();
}

DzError LjSDKDevice::doSetContentsTransferMode(std::uint32_t on) {
  // A session on any other proxy version only logs and reports success.
  if (proxyVersion_.load() != 300) {
    log_.OutputLjLogFile(4, "SetContentsTransferMode is not supported.");
    return DzErrorCode::None;
  }
  if (mode_ != DzSdkControlMode_ContentsTransfer) return DzErrorCode::None;
  auto current = proxy();
  if (!current) return DzErrorCode::None;
  std::lock_guard lock(sessionLock_);
  // The request flag is raised before the call and cleared again if the camera refuses.
  modeRequested_.store(true);
  const DzError result = current->SetContentsTransferMode(on);
  if (result != DzErrorCode::None) {
    log_.OutputLjLogFile(4, "SetContentsTransferMode Unsuccess.");
    modeRequested_.store(false);
  }
  return result;
}

// Sets the cancel-enable status with flag 2 and raises both change notifications; a missing
// property or an unchanged value notifies no one.
void LjSDKDevice::DoUpdateCancelContentsTransferEnable(std::uint32_t status) {
  if (!properties_.IsExistDeviceProperty(kPropContentsTransferCancelEnableStatus)) return;
  DzDeviceProperty held;
  properties_.GetLatestProperty(kPropContentsTransferCancelEnableStatus, held);
  if (held.GetCurrentValue() == status) return;
  properties_.UpdateSdkProperty(kPropContentsTransferCancelEnableStatus, 2, status);
  OnPropertyChanged();
  std::uint32_t code = kPropContentsTransferCancelEnableStatus;
  OnPropertyChangedCodes(1, &code);
}

// --- Properties -------------------------------------------------------------------

DzError LjSDKDevice::GetDeviceProperties(DzDeviceProperty** properties, std::int32_t* count) {
  // The store answers with copies made under its own lock; the caller returns them through
  // ReleaseDeviceProperties.
  return properties_.GetDeviceProperties(properties, count);
}

DzError LjSDKDevice::GetSelectDeviceProperties(std::uint32_t codeCount, const std::uint32_t* codes,
                                               DzDeviceProperty** properties, std::int32_t* count) {
  return properties_.GetSelectDeviceProperties(codeCount, codes, properties, count);
}

DzError LjSDKDevice::ReleaseDeviceProperties(DzDeviceProperty* properties) {
  // Frees the array with delete[], so it must be one the property store allocated with new[].
  delete[] properties;
  return DzErrorCode::None;
}

// --- Settings ---------------------------------------------------------------------

DzError LjSDKDevice::SetSaveInfo(const char* folder, const char* prefix, std::int32_t startNumber) {
  // The lock is held through validation, so a failed call leaves the previous folder, prefix and
  // number untouched.
  std::lock_guard lock(saveInfoLock_);
  if (!folder || folder[0] == '\0') return DzErrorCode::File_IllegalParameter;
  if (!XpFileOperation::IsDirWritable(XpStringT<char>(folder))) return DzErrorCode::File_ReadOnly;
  saveFolder_ = folder;
  // A null prefix is stored as an empty one.
  savePrefix_ = prefix ? prefix : "";
  saveNumber_ = startNumber;
  return DzErrorCode::None;
}

DzError LjSDKDevice::SetPartialBufferSize(std::uint32_t megabytes) {
  std::lock_guard lock(partialBufferLock_);
  // Any value is stored unchecked; GetReqPartialBufferSize returns it as is.
  partialBufferSize_ = megabytes;
  return DzErrorCode::None;
}

DzError LjSDKDevice::GetPartialBufferSize(std::uint32_t* out) const {
  std::lock_guard lock(partialBufferLock_);
  *out = partialBufferSize_;
  return DzErrorCode::None;
}

std::uint32_t LjSDKDevice::GetReqPartialBufferSize() const {
  std::lock_guard lock(partialBufferLock_);
  return partialBufferSize_;
}

// Types 1 to 3 accept only index 0, which sets that interval to 0; type 8 takes index 0 to 2 from
// kOsd. Without a worker the settings are dropped, yet None is still returned.
DzError LjSDKDevice::SetPollingTimeIntervals(std::uint32_t type, std::uint32_t index) {
  LjPollingIntervalSettings settings = KeepAllPollingIntervalSettings();
  switch (type) {
    case 1: case 2: case 3:
      if (index != 0) return DzErrorCode::Polling_InvalidVal_Intervals;
      (type == 1 ? settings.propertyInterval : type == 2 ? settings.liveViewInterval : settings.commandInterval) = 0;
      break;
    case 8: {
      static constexpr std::uint64_t kOsd[] = {80, 500, 1000};
      if (index > 2) return DzErrorCode::Polling_InvalidVal_Intervals;
      settings.osdInterval = kOsd[index];
      break;
    }
    default:
      return DzErrorCode::File_IllegalParameter;
  }
  std::lock_guard lock(threadsLock_);
  if (worker_) worker_->SetPollingIntervalSettings(settings);
  return DzErrorCode::None;
}

DzError LjSDKDevice::GetPollingTimeIntervals(std::uint32_t type, std::uint32_t* out) const {
  // With no worker the defaults are reported.
  LjPollingIntervalSettings settings = DefaultPollingIntervalSettings();
  {
    std::lock_guard lock(threadsLock_);
    if (worker_) settings = worker_->GetPollingIntervalSettings();
  }
  switch (type) {
    case 1: *out = static_cast<std::uint32_t>(settings.propertyInterval); return DzErrorCode::None;
    case 2: *out = static_cast<std::uint32_t>(settings.liveViewInterval); return DzErrorCode::None;
    case 3: *out = static_cast<std::uint32_t>(settings.commandInterval); return DzErrorCode::None;
    case 8: *out = static_cast<std::uint32_t>(settings.osdInterval); return DzErrorCode::None;
    default: return DzErrorCode::File_IllegalParameter;
  }
}

DzError LjSDKDevice::GetDeviceSetting(std::uint32_t key, std::uint32_t* value) {
  if (!value) return DzErrorCode::Generic_InvalidParameter;
  *value = 0;
  if (key == DzSettingKey_PartialTransferSize) return GetPartialBufferSize(value);
  if (key == DzSettingKey_ContentsTransferArrived) {
    // Never waits for the session lock, which a piece being read holds.
    std::lock_guard lock(threadsLock_);
    // The arrived byte count is cut to 32 bits, and stays 0 while no transfer thread exists.
    if (transfer_) *value = static_cast<std::uint32_t>(transfer_->GetArrivedBytes());
    return DzErrorCode::None;
  }
  // Unknown keys succeed with a value of 0.
  return DzErrorCode::None;
}

DzError LjSDKDevice::SetDeviceSetting(std::uint32_t key, std::uint32_t value) {
  // Keys other than the partial transfer size are ignored and still report success.
  if (key == DzSettingKey_PartialTransferSize) return SetPartialBufferSize(value);
  return DzErrorCode::None;
}

}  // namespace DZSDK
