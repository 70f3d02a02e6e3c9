/*
 * Keeps the camera's two shutter buttons (S1 and S2) as button properties, each under its own
 * lock, and sends button presses and releases to the camera through the connection given to
 * Initialize. SetS1, SetS2 and ProcessOn/OffS2Cmd send the change first and record the new state
 * only after the camera accepts it; the Lock/Unlock calls only record it. Other fields hold small
 * flags, the exposure mode with the AF/MF hold state, and the monitoring cipher type, IV and key,
 * each behind its own lock. Initialize must run before any send, and the Create calls must run
 * before GetS1 or GetS2 can succeed.
 */
#include "camera-sdk/core/proxy/PTPProxyAux.hpp"

#include <cstring>

#include "camera-sdk/core/proxy/PTPProxyLog.hpp"
#include "camera-sdk/core/proxy/PTPRequestBlock.hpp"
#include "camera-sdk/portability/XpSingleLock.hpp"

using namespace DZSDK;

namespace {

// These codes are what SetS1, SetS2, ProcessOn/OffS2Cmd and ParseExposureProgramModeAux send,
// always with kPressed or kReleased as the value.
constexpr std::uint32_t kS1ControlCode = 0xD2C1;
constexpr std::uint32_t kS2ControlCode = 0xD2C2;
constexpr std::uint32_t kAFMFHoldControlCode = 0xD2D2;
// A button's current value is 2 when pressed and 1 when released; S1State and S2State return 0
// when no property exists.
constexpr std::uint64_t kPressed = 2;
constexpr std::uint64_t kReleased = 1;

}  // namespace

PTPProxyAux::~PTPProxyAux() = default;

DzError PTPProxyAux::Initialize(IDeviceConnection* connection, LjLogUtil* log) {
    connection_ = connection;
    log_ = log;
    return DzErrorCode::None;
}

// Each lock is taken in its own scope, so the two are never held together here.
void PTPProxyAux::Finalize() {
    {
        XpSingleLock lock(&s1Lock_);
        s1_.reset();
    }
    XpSingleLock lock(&s2Lock_);
    s2_.reset();
}

// The new button starts released and read-write; the 4 bytes allocated hold its two 16-bit states
// {1, 2}, copied in afterwards.
std::shared_ptr<DzDeviceProperty> PTPProxyAux::makeButtonProperty(std::uint32_t code) {
    auto property = std::make_shared<DzDeviceProperty>();
    property->SetCode(code);
    property->SetValueType(DzDataType_UInt16 | DzDataType_ArrayBit);
    property->SetPropertyEnableFlag(DzPropertyEnableFlag_ReadWrite);
    property->SetCurrentValue(kReleased);
    property->Alloc(4, 0, 0);
    const std::uint16_t values[2] = {1, 2};
    std::memcpy(property->GetValues(), values, sizeof values);
    return property;
}

// The property is built outside the lock so the lock covers only the swap; calling again replaces
// the earlier property.
DzError PTPProxyAux::CreateDevicePropertyS1() {
    auto property = makeButtonProperty(kS1Code);
    XpSingleLock lock(&s1Lock_);
    s1_ = std::move(property);
    return DzErrorCode::None;
}

DzError PTPProxyAux::CreateDevicePropertyS2() {
    auto property = makeButtonProperty(kS2Code);
    XpSingleLock lock(&s2Lock_);
    s2_ = std::move(property);
    return DzErrorCode::None;
}

bool PTPProxyAux::readable(const std::shared_ptr<DzDeviceProperty>& p) {
    return p && p->IsGetEnableCurrentValue();
}

bool PTPProxyAux::settable(const std::shared_ptr<DzDeviceProperty>& p) {
    return p && p->IsSetEnableCurrentValue();
}

bool PTPProxyAux::pressed(const std::shared_ptr<DzDeviceProperty>& p) {
    return p && p->GetCurrentValue() == kPressed;
}

DzError PTPProxyAux::GetS1(std::shared_ptr<DzDeviceProperty>& out) {
    XpSingleLock lock(&s1Lock_);
    // out must already point to a property, which is overwritten by copy. Unlike GetS2, this first
    // resets the stored enable flag to read-write.
    if (!out || !s1_) return DzErrorCode::Api_Insufficient;
    s1_->SetPropertyEnableFlag(DzPropertyEnableFlag_ReadWrite);
    *out = *s1_;
    return DzErrorCode::None;
}

DzError PTPProxyAux::GetS2(std::shared_ptr<DzDeviceProperty>& out) {
    XpSingleLock lock(&s2Lock_);
    if (!out || !s2_) return DzErrorCode::Api_Insufficient;
    *out = *s2_;
    return DzErrorCode::None;
}

// Settable means both the get and the set flags are enabled.
bool PTPProxyAux::IsS1Settable() {
    XpSingleLock lock(&s1Lock_);
    return readable(s1_) && settable(s1_);
}

bool PTPProxyAux::IsS2Settable() {
    XpSingleLock lock(&s2Lock_);
    return readable(s2_) && settable(s2_);
}

std::uint64_t PTPProxyAux::S1State() {
    XpSingleLock lock(&s1Lock_);
    return s1_ ? s1_->GetCurrentValue() : 0;
}

std::uint64_t PTPProxyAux::S2State() {
    XpSingleLock lock(&s2Lock_);
    return s2_ ? s2_->GetCurrentValue() : 0;
}

// With onlyWhenSettable false the state is written whatever the flags say; LockS1 and UnlockS1
// pass true.
void PTPProxyAux::markS1(std::uint64_t state, bool onlyWhenSettable) {
    XpSingleLock lock(&s1Lock_);
    if (s1_ && (!onlyWhenSettable || settable(s1_))) s1_->SetCurrentValue(state);
}

// Takes s2Lock_ itself, so a caller already holding s1Lock_ takes the locks in the order S1 then
// S2.
void PTPProxyAux::markS2(std::uint64_t state) {
    XpSingleLock lock(&s2Lock_);
    if (readable(s2_)) s2_->SetCurrentValue(state);
}

// Any value other than 2 counts as a release. For example, a value of 1 while both buttons are
// pressed sends the S2 release, marks S2 released, and then sends the S1 release.
DzError PTPProxyAux::SetS1(const DzDeviceProperty* value) {
    if (!value) return DzErrorCode::Api_Insufficient;
    const bool press = value->GetCurrentValue() == kPressed;
    {
        XpSingleLock lock(&s1Lock_);
        // If S1 is not settable or is already in the asked-for state, nothing is sent. The lock is
        // dropped before any send.
        if (!settable(s1_) || pressed(s1_) == press) return DzErrorCode::None;
    }
    if (!press) {
        bool s2Pressed = false;
        {
            XpSingleLock lock(&s2Lock_);
            s2Pressed = readable(s2_) && pressed(s2_);
        }
        if (s2Pressed) {
            // The full press goes first, or the camera keeps shooting.
            if (sendCommandDevice(kS2ControlCode, DzDataType_UInt16, kReleased) != DzErrorCode::None) {
                // When the S2 release fails, S1 is left pressed and the error becomes Api_Unknown.
                return DzErrorCode::Api_Unknown;
            }
            markS2(kReleased);
        }
    }
    const std::uint64_t state = press ? kPressed : kReleased;
    const DzError result = sendCommandDevice(kS1ControlCode, DzDataType_UInt16, state);
    if (result != DzErrorCode::None) return result;
    XpSingleLock lock(&s1Lock_);
    if (s1_) s1_->SetCurrentValue(state);
    return DzErrorCode::None;
}

// A full press or release is refused with Api_InvalidCalled unless S1 is readable and pressed.
DzError PTPProxyAux::SetS2(const DzDeviceProperty* value) {
    if (!value) return DzErrorCode::Api_Insufficient;
    {
        XpSingleLock lock(&s1Lock_);
        if (!readable(s1_) || !pressed(s1_)) return DzErrorCode::Api_InvalidCalled;
    }
    const bool press = value->GetCurrentValue() == kPressed;
    {
        XpSingleLock lock(&s2Lock_);
        if (!settable(s2_) || pressed(s2_) == press) return DzErrorCode::None;
    }
    const std::uint64_t state = press ? kPressed : kReleased;
    const DzError result = sendCommandDevice(kS2ControlCode, DzDataType_UInt16, state);
    if (result != DzErrorCode::None) return result;
    XpSingleLock lock(&s2Lock_);
    if (s2_) s2_->SetCurrentValue(state);
    return DzErrorCode::None;
}

// s1Lock_ is held for the whole call. S1 is pressed first if needed. S2 is marked pressed even
// when the S1 send fails, and no S2 command is sent here.
DzError PTPProxyAux::ProcessOnS2Cmd() {
    XpSingleLock s1(&s1Lock_);
    DzError result = DzErrorCode::None;
    if (!readable(s1_) || !pressed(s1_)) {
        result = sendCommandDevice(kS1ControlCode, DzDataType_UInt16, kPressed);
        if (result == DzErrorCode::None && s1_) s1_->SetCurrentValue(kPressed);
    }
    markS2(kPressed);
    return result;
}

// Returns Generic_Unknown without sending when S1 is not settable. S2 is still marked released.
DzError PTPProxyAux::ProcessOffS2Cmd() {
    XpSingleLock s1(&s1Lock_);
    DzError result = DzErrorCode::Generic_Unknown;
    if (settable(s1_)) {
        result = sendCommandDevice(kS1ControlCode, DzDataType_UInt16, kReleased);
        if (result == DzErrorCode::None) s1_->SetCurrentValue(kReleased);
    }
    markS2(kReleased);
    return result;
}

void PTPProxyAux::LockS1() { markS1(kPressed, true); }
void PTPProxyAux::UnlockS1() { markS1(kReleased, true); }
void PTPProxyAux::LockS2() { markS2(kPressed); }
void PTPProxyAux::UnlockS2() { markS2(kReleased); }

void PTPProxyAux::SetRemoteCtrlRestriction(bool restricted) {
    XpSingleLock lock(&restrictionLock_);
    forceEnable_ = restricted;
}

bool PTPProxyAux::GetForceEnableFlag() {
    XpSingleLock lock(&restrictionLock_);
    return forceEnable_;
}

void PTPProxyAux::SetGetImageFile(bool value) {
    XpSingleLock lock(&imageLock_);
    getImageFile_ = value;
}

bool PTPProxyAux::IsGetImageFile() {
    XpSingleLock lock(&imageLock_);
    return getImageFile_;
}

// exposureProgramMode_ is written without a lock. Example: the mode changes from 1 to 3 while the
// hold is on, so a release and then a press are sent. If the release fails, the press is skipped,
// and because the new mode is already stored, a repeat of mode 3 sends nothing.
DzError PTPProxyAux::ParseExposureProgramModeAux(std::uint64_t mode) {
    const bool changed = mode != exposureProgramMode_;
    exposureProgramMode_ = mode;
    bool hold = false;
    {
        XpSingleLock lock(&holdLock_);
        hold = afmfHold_;
    }
    if (!changed || !hold) return DzErrorCode::None;
    // Release and press the hold button again so that it holds in the new mode.
    const DzError result = sendCommandDevice(kAFMFHoldControlCode, DzDataType_UInt16, kReleased);
    if (result != DzErrorCode::None) return result;
    return sendCommandDevice(kAFMFHoldControlCode, DzDataType_UInt16, kPressed);
}

bool PTPProxyAux::ToggleAFMFHoldState() {
    XpSingleLock lock(&holdLock_);
    afmfHold_ = !afmfHold_;
    return afmfHold_;
}

void PTPProxyAux::SetVenderCodeVersion(std::int32_t version) {
    vendorCodeVersion_ = version;
    // The second parameter is never reset, so setting a lower version later leaves it at 1.
    if (version >= kPTPSecondParameterVersion) secondRequestParameter_ = 1;
}

void PTPProxyAux::SetMonitoringCipherType(std::uint8_t type) {
    XpSingleLock lock(&cipherTypeLock_);
    cipherType_ = type;
}

std::uint8_t PTPProxyAux::GetMonitoringCipherType() {
    XpSingleLock lock(&cipherTypeLock_);
    return cipherType_;
}

// Layout: element 0 holds the count and the units follow. A count of 3 gives {3, u0, u1, u2}. With
// null units the slots stay 0, but the value is still marked stored.
void PTPProxyAux::storeCipher(std::vector<std::uint16_t>& target, bool& stored, std::uint8_t count,
                              const std::uint16_t* units) {
    target.assign(std::size_t{count} + 1, 0);
    target[0] = count;
    if (units) std::memcpy(target.data() + 1, units, std::size_t{count} * 2);
    stored = true;
}

void PTPProxyAux::SetMonitoringCipherIV(std::uint8_t count, const std::uint16_t* units) {
    XpSingleLock lock(&ivLock_);
    storeCipher(iv_, ivStored_, count, units);
}

void PTPProxyAux::SetMonitoringCipherKey(std::uint8_t count, const std::uint16_t* units) {
    XpSingleLock lock(&keyLock_);
    storeCipher(key_, keyStored_, count, units);
}

// out is copied only when a value was stored with a nonzero count. The result reports only whether
// a value was stored, so a stored count of 0 returns true with out unchanged.
bool PTPProxyAux::GetMonitoringCipherIV(std::vector<std::uint16_t>& out) {
    XpSingleLock lock(&ivLock_);
    if (ivStored_ && !iv_.empty() && iv_[0] != 0) out = iv_;
    return ivStored_;
}

bool PTPProxyAux::GetMonitoringCipherKey(std::vector<std::uint16_t>& out) {
    XpSingleLock lock(&keyLock_);
    if (keyStored_ && !key_.empty() && key_[0] != 0) out = key_;
    return keyStored_;
}

// Builds the request from the control code and the second parameter, which SetVenderCodeVersion
// sets, and returns the connection's own result.
DzError PTPProxyAux::sendCommandDevice(std::uint32_t controlCode, DzDataType type, std::uint64_t value) {
    ptpLog(log_, kPTPLogRequests, "Send Command: code = %lx, value = %llx",
           static_cast<unsigned long>(controlCode), static_cast<unsigned long long>(value));
    if (!connection_) return DzErrorCode::Generic_Unknown;
    PTPRequestBlock block(controlCode, secondRequestParameter_);
    return connection_->SendCommand(block.params.data(), block.count, type, value);
}
