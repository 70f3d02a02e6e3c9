/*
 * Keeps a session's property list: properties_ and the codes changed_ by the last load, both under
 * lock_, plus recording-state fields under recordingLock_. InitialDevPropList seeds four SDK
 * properties for a mode; LoadDeviceProperties passes each loaded property through
 * convertSpecialPropertiesOnLoad and copyDeviceProperty into the held copy and records the codes
 * that changed. Getters hand out copies filtered by handedOut, and mode_ 1 limits both change
 * reports and handed-out properties to contents-transfer codes. SpecificProcessOnSendCommand sets
 * the trigger time that the recording-state conversion on load then reads.
 */
#include "camera-sdk/core/LjSDKDevicePropertyCore.hpp"

#include <algorithm>
#include <cstring>

#include "camera-sdk/core/LjClock.hpp"

namespace DZSDK {

namespace {

constexpr std::uint32_t kRecordingState = 0x0705;
constexpr std::uint32_t kExposureProgramMode = 0x0105;

std::shared_ptr<DzDeviceProperty> makeSdkProperty(std::uint32_t code, std::uint32_t type, std::int16_t flag,
                                                  std::uint64_t value) {
  auto property = std::make_shared<DzDeviceProperty>();
  property->SetCode(code);
  property->SetValueType(type);
  property->SetPropertyEnableFlag(flag);
  property->SetCurrentValue(value);
  return property;
}

// The first unit of a text holds its length in units; a null text counts as empty.
std::uint16_t textUnits(const std::uint16_t* text) { return text ? text[0] : 0; }

bool sameBytes(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t size) {
  // Zero size compares equal even when a pointer is null; two null pointers of nonzero size also
  // compare equal.
  if (size == 0) return true;
  if (!a || !b) return a == b;
  return std::memcmp(a, b, size) == 0;
}

}  // namespace

bool LjSDKDevicePropertyCore::IsContentsTransferCode(std::uint32_t code) noexcept {
  switch (code) {
    case 0x0702: case 0x0703: case 0x0725: case 0x0726: case 0x0727: case 0x0728:
    case 0x0760: case 0x079B: case 0x079C: case 0x079D: case 0x079E:
      return true;
    default:
      return false;
  }
}

bool LjSDKDevicePropertyCore::IsInternalCode(std::uint32_t code) noexcept {
  // These codes are never handed out by the getters, though loads still store them and, outside
  // mode 1, report their changes.
  return (code >= 0x0601 && code <= 0x0603) || (code >= 0x0F01 && code <= 0x0F10) ||
         (code >= 0x8001 && code <= 0x8003);
}

bool LjSDKDevicePropertyCore::handedOut(std::uint32_t code) const noexcept {
  if (IsInternalCode(code)) return false;
  // In mode 1 only contents-transfer codes pass; in any other mode every code that is not internal
  // does.
  return mode_ != 1 || IsContentsTransferCode(code);
}

void LjSDKDevicePropertyCore::InitialDevPropList(std::uint32_t mode) {
  std::lock_guard lock(lock_);
  // Both lists are cleared, so earlier loads are dropped and the list starts fresh.
  properties_.clear();
  changed_.clear();
  mode_ = mode;
  // The four SDK properties with type, enable flag and value; the control-mode entry carries mode
  // and is held at mode_ on every load.
  properties_.push_back(makeSdkProperty(kPropSdkControlMode, 3, 2, mode));
  properties_.push_back(makeSdkProperty(kPropContentsTransferStatus, 2, 0, 0));
  properties_.push_back(makeSdkProperty(kPropContentsTransferCancelEnableStatus, 2, 0, 0));
  properties_.push_back(makeSdkProperty(kPropContentsTransferProgress, 4, 0, 0));
}

std::shared_ptr<DzDeviceProperty> LjSDKDevicePropertyCore::findLocked(std::uint32_t code) const {
  // Linear search returning the first property with the code; callers hold lock_.
  for (const auto& property : properties_) {
    if (property->GetCode() == code) return property;
  }
  return nullptr;
}

bool LjSDKDevicePropertyCore::copyDeviceProperty(const DzDeviceProperty& from, DzDeviceProperty& to) {
  bool changed = from.GetCurrentValue() != to.GetCurrentValue() || from.GetCode() != to.GetCode() ||
                 from.GetValueType() != to.GetValueType() ||
                 from.GetPropertyEnableFlag() != to.GetPropertyEnableFlag();
  const std::uint16_t newUnits = textUnits(from.GetCurrentStr());
  const std::uint16_t oldUnits = textUnits(to.GetCurrentStr());
  // Texts compare by length unit first, then by the length unit plus the text, (units + 1) * 2
  // bytes: a 3-unit text compares 8 bytes.
  if (newUnits != oldUnits ||
      (newUnits != 0 && std::memcmp(from.GetCurrentStr(), to.GetCurrentStr(), (newUnits + 1u) * 2) != 0)) {
    changed = true;
  }
  if (from.GetValueSize() != to.GetValueSize() ||
      !sameBytes(from.GetValues(), to.GetValues(), from.GetValueSize())) {
    changed = true;
  }
  if (from.GetDisplayValueSize() != to.GetDisplayValueSize() ||
      !sameBytes(from.GetDisplayValues(), to.GetDisplayValues(), from.GetDisplayValueSize())) {
    changed = true;
  }
  // The whole property is copied, but the destination keeps its variable flag, so no load
  // overwrites it.
  const std::uint16_t variable = to.GetPropertyVariableFlag();
  to = from;
  to.SetPropertyVariableFlag(variable);
  // True when any compared part differed; the variable flag is not among them.
  return changed;
}

void LjSDKDevicePropertyCore::convertSpecialPropertiesOnLoad(DzDeviceProperty& property, bool forceEnable,
                                                            const std::set<std::uint16_t>* exempt) {
  const std::uint32_t code = property.GetCode();
  // With force-enable and an exempt set, a code outside the set has enable flag 1 turned into 2
  // and 3 into 0; with a null set nothing is remapped here.
  if (forceEnable && exempt && !exempt->count(static_cast<std::uint16_t>(code))) {
    if (property.GetPropertyEnableFlag() == 1) property.SetPropertyEnableFlag(2);
    if (property.GetPropertyEnableFlag() == 3) property.SetPropertyEnableFlag(0);
  }
  if (code == kRecordingState) {
    // movieExposure_ comes from the last exposure-program-mode load, earlier in this list or in an
    // earlier load, so the order of the loaded list matters.
    if (movieExposure_) {
      property.SetPropertyEnableFlag(0);
    } else {
      std::lock_guard lock(recordingLock_);
      lastRecordingState_ = static_cast<std::int16_t>(property.GetCurrentValue() & 0xFFFF);
      // With a trigger at t=10000, a value 0 loaded at t=13500 is reported as 2; a load at
      // t=14001, or any value 1 or 3, clears the trigger. At exactly 4000 ms neither branch
      // applies and the trigger stays.
      if (recordingTrigger_ != 0) {
        const std::uint64_t elapsed = LjClock::Get().NowMs() - recordingTrigger_;
        const std::uint64_t value = property.GetCurrentValue();
        if (elapsed > 3000 && elapsed <= 3999 && value != 1 && value != 3) property.SetCurrentValue(2);
        const std::uint64_t now = property.GetCurrentValue();
        if (elapsed > 4000 || now == 1 || now == 3) recordingTrigger_ = 0;
      }
    }
  }
  // The control-mode entry always reports mode_, whatever the device sent.
  if (code == kPropSdkControlMode) property.SetCurrentValue(mode_);
  if (code == kExposureProgramMode && property.GetPropertyEnableFlag() != 0) {
    const std::uint64_t v = property.GetCurrentValue();
    // The listed values set movieExposure_ and any other value clears it, but only while the
    // property is enabled; a disabled one leaves it as it was.
    movieExposure_ = v == 0x8040 || v == 0x8041 || (v >= 0x8080 && v <= 0x8083);
  }
  // Codes 0x0116 and 0x0117 read as 0 while disabled.
  if ((code == 0x0116 || code == 0x0117) && property.GetPropertyEnableFlag() == 0) property.SetCurrentValue(0);
}

std::uint32_t LjSDKDevicePropertyCore::LoadDeviceProperties(const LjPropertyList& loaded, std::uint32_t& changeFlags,
                                                           bool forceEnable, const std::set<std::uint16_t>* exempt) {
  // changed_ is cleared once per load, so GetDiffPropertyCodes reports this load plus the
  // force-enable pass at its end.
  changeFlags = 0;
  {
    std::lock_guard lock(lock_);
    changed_.clear();
  }
  for (const auto& source : loaded) {
    if (!source) continue;
    // Null entries are skipped; each loaded property is copied and converted outside lock_, then
    // merged under it, and a code not yet held first gets an empty property that the copy fills.
    DzDeviceProperty property(*source);
    convertSpecialPropertiesOnLoad(property, forceEnable, exempt);
    std::lock_guard lock(lock_);
    std::shared_ptr<DzDeviceProperty> held = findLocked(property.GetCode());
    if (!held) {
      held = std::make_shared<DzDeviceProperty>();
      properties_.push_back(held);
    }
    if (!copyDeviceProperty(property, *held)) continue;
    // The held copy is updated for every code, but change reports follow the mode filter.
    if (mode_ != 1 || IsContentsTransferCode(property.GetCode())) {
      changed_.push_back(property.GetCode());
      changeFlags |= kDevicePropertiesChanged;
    }
  }
  // Force-enable ends with a disabling pass that appends to changed_ and skips exempt codes.
  if (forceEnable) SetDisableOnDeviceProperties(true, exempt);
  return DzErrorCode::None;
}

std::vector<std::uint32_t> LjSDKDevicePropertyCore::GetDiffPropertyCodes() const {
  std::lock_guard lock(lock_);
  std::vector<std::uint32_t> codes = changed_;
  // A code can be added both by the merge and by the disabling pass, so the list is cut to no more
  // entries than properties held.
  if (codes.size() > properties_.size()) codes.resize(properties_.size());
  return codes;
}

void LjSDKDevicePropertyCore::PushDevPropList(const std::shared_ptr<DzDeviceProperty>& property) {
  if (!property) return;
  std::lock_guard lock(lock_);
  // A held code is overwritten in place, keeping its shared object and variable flag; a new code
  // is stored as the caller's own object, not a copy.
  if (auto held = findLocked(property->GetCode())) {
    copyDeviceProperty(*property, *held);
    return;
  }
  properties_.push_back(property);
}

void LjSDKDevicePropertyCore::UpdateSdkProperty(std::uint32_t code, std::int16_t enableFlag, std::uint64_t value) {
  std::lock_guard lock(lock_);
  // A code not yet held is ignored, so this only touches entries that already exist, such as the
  // four InitialDevPropList seeds.
  if (auto held = findLocked(code)) {
    held->SetPropertyEnableFlag(enableFlag);
    held->SetCurrentValue(value);
  }
}

std::uint32_t LjSDKDevicePropertyCore::SetDisableOnDeviceProperties(bool append, const std::set<std::uint16_t>* exempt) {
  std::lock_guard lock(lock_);
  // An empty list returns Generic_Unknown before anything changes.
  if (properties_.empty()) return DzErrorCode::Generic_Unknown;
  if (!append) changed_.clear();
  for (const auto& property : properties_) {
    // Without append every property is considered and changed_ starts over; with append, exempt
    // codes are skipped and the codes join the load's list.
    if (append && exempt && exempt->count(static_cast<std::uint16_t>(property->GetCode()))) continue;
    const std::int32_t flag = property->GetPropertyEnableFlag();
    if (flag != 3 && flag != 1) continue;
    // Flag 3 becomes 0 and 1 becomes 2; other flags stay and are not reported.
    property->SetPropertyEnableFlag(flag == 3 ? 0 : 2);
    changed_.push_back(property->GetCode());
  }
  return DzErrorCode::None;
}

DzError LjSDKDevicePropertyCore::GetSelectDeviceProperties(std::uint32_t count, const std::uint32_t* codes,
                                                          DzDeviceProperty** out, std::int32_t* outCount) const {
  *out = nullptr;
  *outCount = 0;
  std::lock_guard lock(lock_);
  if (properties_.empty()) return DzErrorCode::Generic_Unknown;
  // The empty-list check comes first, so with no properties held even a valid request returns
  // Generic_Unknown.
  if (count == 0 || !codes) return DzErrorCode::Api_InvalidCalled;
  std::vector<std::shared_ptr<DzDeviceProperty>> kept;
  for (std::uint32_t i = 0; i < count; ++i) {
    // Codes not handed out or not held are skipped; a repeated code gives a repeated entry, and
    // only a request with nothing left fails.
    if (!handedOut(codes[i])) continue;
    if (auto held = findLocked(codes[i])) kept.push_back(held);
  }
  if (kept.empty()) return DzErrorCode::Api_InvalidCalled;
  // The array is allocated with new[] and holds copies, so it stays unchanged by later loads and
  // is released with delete[].
  auto* array = new DzDeviceProperty[kept.size()];
  for (std::size_t i = 0; i < kept.size(); ++i) array[i] = *kept[i];
  *out = array;
  *outCount = static_cast<std::int32_t>(kept.size());
  return DzErrorCode::None;
}

DzError LjSDKDevicePropertyCore::GetDeviceProperties(DzDeviceProperty** out, std::int32_t* outCount) const {
  *out = nullptr;
  *outCount = 0;
  std::lock_guard lock(lock_);
  if (properties_.empty()) return DzErrorCode::Generic_Unknown;
  std::vector<std::shared_ptr<DzDeviceProperty>> kept;
  for (const auto& property : properties_) {
    if (handedOut(property->GetCode())) kept.push_back(property);
  }
  // In mode 1 with no contents-transfer code held this returns Generic_Unknown.
  if (kept.empty()) return DzErrorCode::Generic_Unknown;
  auto* array = new DzDeviceProperty[kept.size()];
  for (std::size_t i = 0; i < kept.size(); ++i) array[i] = *kept[i];
  *out = array;
  *outCount = static_cast<std::int32_t>(kept.size());
  return DzErrorCode::None;
}

bool LjSDKDevicePropertyCore::GetLatestProperty(std::uint32_t code, DzDeviceProperty& out) const {
  std::lock_guard lock(lock_);
  auto held = findLocked(code);
  if (!held) return false;
  out = *held;
  return true;
}

bool LjSDKDevicePropertyCore::GetPropertiesCurrentValue(std::uint32_t code, std::uint64_t& value) const {
  std::lock_guard lock(lock_);
  auto held = findLocked(code);
  // A property whose current value IsGetEnableCurrentValue rejects counts as absent and leaves
  // value untouched.
  if (!held || !held->IsGetEnableCurrentValue()) return false;
  value = held->GetCurrentValue();
  return true;
}

std::int32_t LjSDKDevicePropertyCore::GetPropertiesEnableFlag(std::uint32_t code) const {
  std::lock_guard lock(lock_);
  auto held = findLocked(code);
  // -1 marks a code not held.
  return held ? held->GetPropertyEnableFlag() : -1;
}

bool LjSDKDevicePropertyCore::IsExistDeviceProperty(std::uint32_t code) const {
  std::lock_guard lock(lock_);
  return findLocked(code) != nullptr;
}

std::size_t LjSDKDevicePropertyCore::GetPropertyCount() const {
  std::lock_guard lock(lock_);
  return properties_.size();
}

void LjSDKDevicePropertyCore::CreateVirtualDevicePropertyCommon(std::uint32_t code, std::uint32_t dataType,
                                                                std::int64_t minimum, std::int64_t maximum,
                                                                std::int64_t step) {
  const std::uint32_t base = dataType & 0x0FFF;
  // Accepted types are 0xFFFF, or a low part of 1 to 4 with a high nibble of at most 0x5: 0x4003
  // passes, 0x0005 and 0x6001 do not.
  const bool known = dataType == 0xFFFF || (base >= 1 && base <= 4 && (dataType & 0xF000) <= 0x5000);
  if (!known) return;
  auto property = std::make_shared<DzDeviceProperty>();
  property->SetCode(code);
  property->SetValueType(dataType);
  property->SetPropertyEnableFlag(3);
  property->SetCurrentValue(0);
  if (dataType != 0xFFFF && (dataType & 0x4000) != 0) {
    // With the 0x4000 bit the values area holds minimum, maximum and step, each the first width
    // bytes of its int64: low part 3 gives width 4 and a 12-byte area.
    const std::uint32_t width = 1u << (base - 1);
    property->Alloc(3 * width, 0, 0);
    const std::int64_t values[3] = {minimum, maximum, step};
    for (int i = 0; i < 3; ++i) std::memcpy(property->GetValues() + i * width, &values[i], width);
  }
  std::lock_guard lock(lock_);
  // Every held property with the code is removed first, so the virtual one replaces it at the end
  // of the list.
  properties_.erase(std::remove_if(properties_.begin(), properties_.end(),
                                   [&](const auto& held) { return held->GetCode() == code; }),
                    properties_.end());
  properties_.push_back(property);
}

void LjSDKDevicePropertyCore::SpecificProcessOnSetProperty(const DzDeviceProperty& property,
                                                           LjSDKCommandQueue& queue) const {
  const std::uint32_t code = property.GetCode();
  // Only codes 2, 3 and 5 queue a follow-up command.
  if (code != 2 && code != 3 && code != 5) return;
  DzDeviceProperty release;
  release.SetCode(code);
  release.SetValueType(1);
  // The follow-up has value type 1 and carries 2 when the set value is 1, else 1.
  release.SetCurrentValue(property.GetCurrentValue() == 1 ? 2 : 1);
  queue.push_back(std::make_shared<CommandSendParameter>(release));
}

void LjSDKDevicePropertyCore::SpecificProcessOnSendCommand(std::uint32_t command) {
  if (command != 1) return;
  std::lock_guard lock(recordingLock_);
  // The trigger time is taken only when the last loaded recording state was 0; the conversion on
  // load then uses it for its 3000 to 4000 ms window.
  if (lastRecordingState_ == 0) recordingTrigger_ = LjClock::Get().NowMs();
}

}  // namespace DZSDK
