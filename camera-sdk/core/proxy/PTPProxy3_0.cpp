/*
 * Implements the 3.0 proxy on top of PTPProxy: disconnecting, sending commands and control codes,
 * setting properties, and turning the camera's property records into SDK properties. Commands and
 * property sets are looked up in the command, setter and decoder tables and end in
 * SendCommandDevice, SetPropertyDevice or SetPropertyDeviceStr, while the S1 and S2 button state
 * lives in aux_ and is checked before sending. The setters validate requested values against
 * localProperties_, read under propertyLock_. The parsers step a PTPDataReader through one
 * record's values and form, then build properties and record side state such as the live-view
 * area, speed ranges and cipher settings.
 */
#include "camera-sdk/core/proxy/PTPProxy3_0.hpp"

#include <algorithm>
#include <cstring>

#include "camera-sdk/core/proxy/PTPCommandTable.hpp"
#include "camera-sdk/core/proxy/PTPDecoderTable.hpp"
#include "camera-sdk/core/proxy/PTPPropertyTypes.hpp"
#include "camera-sdk/core/proxy/PTPRequestBlock.hpp"
#include "camera-sdk/core/proxy/PTPSetterTable.hpp"
#include "camera-sdk/portability/XpSingleLock.hpp"

using namespace DZSDK;

namespace {

// RefProxyVersion reports this value unchanged.
constexpr std::uint32_t kProxyVersion = 300;
// CanExecuteOperationCode applies restrictions only when the camera lists this operation code
// among its operations.
constexpr std::uint16_t kOperationRestrictionInfo = 0x9239;
// Allowed under restriction even when the restriction set does not hold it.
constexpr std::uint16_t kOperationAlwaysAllowed = 0x9232;

// SDK command identifiers that SendCommand handles itself before the table; kLastTableCommand and
// the two extra identifiers bound which other identifiers reach the command table.
constexpr std::uint32_t kCommandRelease = 0;
constexpr std::uint32_t kCommandMovieRecord = 1;
constexpr std::uint32_t kCommandCancelShooting = 2;
constexpr std::uint32_t kCommandUnnamedPress = 3;
constexpr std::uint32_t kCommandMediaFormat = 4;
constexpr std::uint32_t kCommandMediaQuickFormat = 5;
constexpr std::uint32_t kCommandS1andRelease = 7;
constexpr std::uint32_t kCommandCancelContentsTransfer = 8;
constexpr std::uint32_t kCommandTimeCodePresetReset = 14;
constexpr std::uint32_t kCommandUserBitPresetReset = 15;
constexpr std::uint32_t kLastTableCommand = 42;
constexpr std::uint32_t kExtraCommand1 = 0x8001;
constexpr std::uint32_t kExtraCommand2 = 0x8002;

// Camera control codes that sendControl issues for the directly handled commands; kControlRelease
// has the same value as the S2 code used in ExecuteControlCode.
constexpr std::uint32_t kControlRelease = 0xD2C2;
constexpr std::uint32_t kControlMovieRecord = 0xD2C8;
constexpr std::uint32_t kControlCancelShooting = 0xD2D3;
constexpr std::uint32_t kControlUnnamedPress = 0xD2DB;
constexpr std::uint32_t kControlMediaFormat = 0xD2E2;
constexpr std::uint32_t kControlS1andRelease = 0xD2E6;

// Button values sent with a control code: any nonzero SendCommand parameter maps to kPress, zero
// to kRelease.
constexpr std::uint64_t kPress = 2;
constexpr std::uint64_t kRelease = 1;

// A PTP string as the camera takes it: the count byte, then the units,
// little-endian. A PTP string holds at most 255 units.
std::vector<std::uint8_t> ptpStringBytes(const std::uint16_t* units, std::size_t count) {
    // A null units pointer yields only a zero count byte, and longer text is cut to 255 units so
    // the count byte cannot wrap. Example: the units 0x0041, 0x1234 give the bytes 02 41 00 34 12.
    count = units ? std::min<std::size_t>(count, 255) : 0;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(1 + 2 * count);
    bytes.push_back(static_cast<std::uint8_t>(count));
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(units[i] & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(units[i] >> 8));
    }
    return bytes;
}

// A value cut to the width of an SDK type and extended back to 64 bits by
// the type's sign, so that values of one property compare alike.
std::uint64_t normalised(std::uint64_t value, std::uint32_t sdkType) {
    // Width is the SDK type's byte size; an unknown width (0) or a full 8 bytes leaves the value
    // as it is, which also avoids shifting by 64 when the mask is built.
    const std::uint32_t width = sdkValueSize(sdkType);
    if (width == 0 || width >= 8) return value;
    const std::uint64_t mask = (std::uint64_t{1} << (8 * width)) - 1;
    value &= mask;
    // Bit 0x1000 of the SDK type marks it as signed here. Example: for a one-byte signed type,
    // 0xFF has its top bit set and becomes all ones, the same 64 bits as -1.
    const bool isSigned = (sdkType & 0x1000) != 0;
    if (isSigned && (value >> (8 * width - 1)) & 1u) value |= ~mask;
    return value;
}

// Splits a byte buffer into little-endian values of the SDK type's width, each normalised;
// trailing bytes that do not fill a whole value are dropped, and a null buffer or unknown width
// gives an empty list. Example: 5 bytes at width 2 give two values.
std::vector<std::uint64_t> valuesOf(const std::uint8_t* bytes, std::uint32_t size, std::uint32_t sdkType) {
    std::vector<std::uint64_t> values;
    const std::uint32_t width = sdkValueSize(sdkType);
    if (!bytes || width == 0) return values;
    for (std::uint32_t offset = 0; offset + width <= size; offset += width) {
        std::uint64_t value = 0;
        for (std::uint32_t i = 0; i < width; ++i) value |= std::uint64_t{bytes[offset + i]} << (8 * i);
        values.push_back(normalised(value, sdkType));
    }
    return values;
}

// Little-endian bytes of value, width bytes wide.
void storeValue(std::uint8_t* out, std::uint64_t value, std::uint32_t width) {
    // Only the low width bytes of value are written, lowest first; higher bytes are discarded.
    for (std::uint32_t i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

// Every argument is handed to the base constructor.
PTPProxy3_0::PTPProxy3_0(AdaptorConnectFunc connectEntry, AdaptorReleaseConnectionFunc releaseEntry,
                         IDeviceConnection* connection, LjLogUtil* log)
    : PTPProxy(connectEntry, releaseEntry, connection, log) {}

PTPProxy3_0::~PTPProxy3_0() = default;

// --- Connection ------------------------------------------------------------------

DzError PTPProxy3_0::DisConnect() {
    // Without a connection nothing is released and aux_ is not finalised.
    if (!connection_) return DzErrorCode::Generic_Unknown;
    DzError result = DzErrorCode::Connect_Release;
    // The release entry gets the address of connection_; the pointer is cleared only when the
    // release reports success, so a failed release keeps it and returns Connect_Release, while
    // aux_.Finalize runs in both cases.
    if (releaseEntry_ && releaseEntry_(&connection_)) {
        connection_ = nullptr;
        result = DzErrorCode::None;
    }
    aux_.Finalize();
    return result;
}

// The notifying variant keeps the base behaviour.
DzError PTPProxy3_0::DisConnect(bool notify) { return PTPProxy::DisConnect(notify); }

DzError PTPProxy3_0::RefProxyVersion(std::uint32_t& version) {
    version = kProxyVersion;
    return DzErrorCode::None;
}

void PTPProxy3_0::GetCoreSettings(LjCoreSettings* settings, std::uint32_t mode) {
    PTPProxy::GetCoreSettings(settings, mode);
}

DzError PTPProxy3_0::SetVenderCodeVersion(std::int32_t version) {
    vendorCodeVersion_ = version;
    // At or above kPTPSecondParameterVersion, requests carry a second parameter of 1 and aux_
    // learns the version; a lower version is stored but does not reset a second parameter set by
    // an earlier call.
    if (version >= kPTPSecondParameterVersion) {
        secondRequestParameter_ = 1;
        aux_.SetVenderCodeVersion(version);
    }
    return DzErrorCode::None;
}

bool PTPProxy3_0::CanExecuteOperationCode(std::uint32_t operationCode) {
    // Restrictions apply only when the camera lists the restriction-info operation and aux_
    // reports the force-enable flag; otherwise every code may run. Under restriction, a code runs
    // only if AddOperationCodeRestrictionInfo added its low 16 bits or it is the always-allowed
    // code.
    if (!IsExistOperationCode(kOperationRestrictionInfo) || !aux_.GetForceEnableFlag()) return true;
    {
        // The restriction set shares propertyLock_ with the local property list.
        XpSingleLock lock(&propertyLock_);
        if (operationRestrictions_.count(static_cast<std::uint16_t>(operationCode))) return true;
    }
    return operationCode == kOperationAlwaysAllowed;
}

void PTPProxy3_0::ReleaseDeviceProperties(PTPPropertyList* out, PTPLiveViewPropertyList* liveView) {
    if (out) {
        for (auto& property : *out) {
            if (!property) continue;
            // Only the value buffers go; the text stays with the property.
            std::vector<std::uint16_t> text;
            // current[0] is the string's unit count, so the copy spans the count and its units.
            // The copy is taken before Alloc(0, 0, 0) empties the value buffers and is set back
            // afterwards, so each property keeps its current string.
            if (const std::uint16_t* current = property->GetCurrentStr()) {
                text.assign(current, current + current[0] + 1);
            }
            property->Alloc(0, 0, 0);
            property->SetCurrentStr(text.empty() ? nullptr : text.data());
        }
    }
    if (liveView) {
        for (auto& property : *liveView) {
            // Live-view properties keep no value: Alloc(0) empties each one.
            if (property) property->Alloc(0);
        }
    }
}

// --- Captured images -----------------------------------------------------------------

DzError PTPProxy3_0::GetImageInfo(ImageInfo** info, std::uint32_t size) {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    // Only partial file transfer mode asks the plug-in; otherwise the info just records the buffer
    // size passed in, and a null info is skipped.
    if (partialFileTransfer_) return connection_->GetImageInfo(info, size);
    if (info && *info) (*info)->bufferSize = size;
    return DzErrorCode::None;
}

DzError PTPProxy3_0::GetImage(ImageDataBlock* block, ImageInfo** info) {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    return connection_->GetImageAndInfo(block, info);
}

DzError PTPProxy3_0::GetPartialImage(ImageDataBlock* block) {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    return connection_->GetPartialImage(block);
}

// --- Commands ----------------------------------------------------------------------

DzError PTPProxy3_0::sendControl(std::uint32_t controlCode, std::uint64_t value) {
    // Every directly sent command carries a UInt16 value.
    return SendCommandDevice(controlCode, DzDataType_UInt16, value);
}

DzError PTPProxy3_0::SendCommand(std::uint32_t commandId, std::uint32_t parameter, DzDeviceProperty* check) {
    // The caller's check property goes to UpdateLocalDevPropList before any dispatch.
    if (check) UpdateLocalDevPropList(check);
    // Example: parameter 5 sends kPress, but parameterValid is false, so the formats and the table
    // commands refuse it with Api_Insufficient; the release, S1-and-release, movie and cancel
    // cases do not check it.
    const std::uint64_t value = parameter != 0 ? kPress : kRelease;
    const bool parameterValid = parameter <= 1;

    switch (commandId) {
    case kCommandRelease: {
        // A press (parameter 1) first passes through aux_.ProcessOnS2Cmd, and a failure there
        // stops before sending. A successful release (parameter 0) is followed by
        // aux_.ProcessOffS2Cmd, whose result is returned. Any other parameter sends kPress with
        // neither step.
        if (!aux_.IsS1Settable()) return DzErrorCode::Api_InvalidCalled;
        if (parameter == 1) {
            const DzError pressed = aux_.ProcessOnS2Cmd();
            if (pressed != DzErrorCode::None) return pressed;
        }
        const DzError result = sendControl(kControlRelease, value);
        if (result == DzErrorCode::None && parameter == 0) return aux_.ProcessOffS2Cmd();
        return result;
    }
    case kCommandS1andRelease: {
        // Both buttons must be settable. A press locks S1 and S2 before sending, and they stay
        // locked even if the send fails; only a successful release unlocks them.
        if (!aux_.IsS1Settable() || !aux_.IsS2Settable()) return DzErrorCode::Api_InvalidCalled;
        if (parameter == 1) {
            aux_.LockS1();
            aux_.LockS2();
        }
        const DzError result = sendControl(kControlS1andRelease, value);
        if (result == DzErrorCode::None && parameter == 0) {
            aux_.UnlockS1();
            aux_.UnlockS2();
        }
        return result;
    }
    case kCommandMovieRecord:
        return sendControl(kControlMovieRecord, value);
    case kCommandCancelShooting:
        return sendControl(kControlCancelShooting, value);
    case kCommandUnnamedPress: {
        // The parameter is ignored here: a press is always sent and, when it succeeds, a release
        // follows.
        const DzError result = sendControl(kControlUnnamedPress, kPress);
        return result == DzErrorCode::None ? sendControl(kControlUnnamedPress, kRelease) : result;
    }
    case kCommandMediaFormat:
        if (!parameterValid) return DzErrorCode::Api_Insufficient;
        // Parameter 1 sends 2 and parameter 0 sends 1; the quick format below sends 0x12 and 0x11
        // on the same control code.
        return sendControl(kControlMediaFormat, parameter == 1 ? 2 : 1);
    case kCommandMediaQuickFormat:
        if (!parameterValid) return DzErrorCode::Api_Insufficient;
        return sendControl(kControlMediaFormat, parameter == 1 ? 0x12 : 0x11);
    case kCommandCancelContentsTransfer:
        // Refused before the table lookup, so a table row for this identifier is never reached.
        return DzErrorCode::Api_Insufficient;
    default:
        break;
    }

    // Only identifiers up to kLastTableCommand and the two extra identifiers are looked up, and an
    // identifier without a row is refused.
    if (commandId > kLastTableCommand && commandId != kExtraCommand1 && commandId != kExtraCommand2) {
        return DzErrorCode::Api_Insufficient;
    }
    const PTPCommandRow* row = findPTPCommandRow(commandId);
    if (!row) return DzErrorCode::Api_Insufficient;

    // A row with a required check value runs only when its check property's current value, cut to
    // one byte, equals that value; a property that cannot be read counts as a mismatch.
    if (row->requiredCheckValue) {
        // Two resets answer every refusal as an insufficient request.
        const bool presetReset = commandId == kCommandTimeCodePresetReset || commandId == kCommandUserBitPresetReset;
        const DzError refusal = presetReset ? DzErrorCode::Api_Insufficient : DzErrorCode::Api_InvalidCalled;
        std::uint64_t current = 0;
        if (!GetPropertiesCurrentValue_Temporary(static_cast<DzDevicePropertyCode>(row->checkProperty), &current) ||
            static_cast<std::uint8_t>(current) != *row->requiredCheckValue) {
            return refusal;
        }
        // For the two resets a bad parameter returns the same Api_Insufficient as a refusal; other
        // commands return Api_InvalidCalled for a failed check but Api_Insufficient for a bad
        // parameter.
        if (!parameterValid) return presetReset ? refusal : DzErrorCode::Api_Insufficient;
        return sendControl(row->controlCode, value);
    }
    if (!parameterValid) return DzErrorCode::Api_Insufficient;
    return sendControl(row->controlCode, value);
}

// --- Property setting ----------------------------------------------------------------

DzError PTPProxy3_0::SetProperty(DzDeviceProperty* value, DzDeviceProperty* latest) {
    // A null value is a caller error; a null latest returns Generic_Unknown before anything is
    // sent or updated.
    if (!value) return DzErrorCode::Api_Insufficient;
    if (!latest) return DzErrorCode::Generic_Unknown;
    UpdateLocalDevPropList(latest);
    switch (value->GetCode()) {
    // The shutter buttons go to aux_, which keeps their state.
    case PTPProxyAux::kS1Code:
        return aux_.SetS1(value);
    case PTPProxyAux::kS2Code:
        return aux_.SetS2(value);
    // These SDK codes are accepted without any request to the camera.
    case 0x0:
    case 0x504:
    case 0x707:
    case 0x716:
        return DzErrorCode::None;
    default:
        break;
    }
    // The setter table is tried first; a code not in it reaches the common path only when
    // GetDPMinMaxVal knows it, and any other code returns success with nothing sent.
    if (const PTPSetterRow* row = findPTPSetterRow(value->GetCode())) return SetPropertyWithSetter(*row, value);
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    if (!GetDPMinMaxVal(value->GetCode(), first, second)) return DzErrorCode::None;
    return SetDevicePropertyCommon(value, first, second);
}

DzError PTPProxy3_0::SetDevicePropertyCommon(const DzDeviceProperty* value, std::uint64_t, std::uint64_t) {
    std::uint32_t ptpCode = 0;
    // A code with no PTP mapping is skipped and reported as success.
    if (!ConvertDevicePropertyCode(static_cast<DzDevicePropertyCode>(value->GetCode()), ptpCode)) {
        return DzErrorCode::None;
    }
    const std::uint32_t type = value->GetValueType();
    if (type == DzDataType_STR) {
        const std::uint16_t* text = value->GetCurrentStr();
        // The SDK string keeps its count in unit 0 followed by the units, so text + 1 and text[0]
        // give the PTP string's units and count; a null text sends a lone zero count byte.
        auto bytes = text ? ptpStringBytes(text + 1, text[0]) : ptpStringBytes(nullptr, 0);
        return SetPropertyDeviceStr(ptpCode, static_cast<std::uint32_t>(bytes.size()), bytes.data());
    }
    // The array and range bits describe the property's form, not its value, so they are stripped
    // before sending.
    const auto base = static_cast<DzDataType>(type & ~(DzDataType_ArrayBit | DzDataType_RangeBit));
    return SetPropertyDevice(ptpCode, base, value->GetCurrentValue());
}

DzError PTPProxy3_0::SetPropertyWithSetter(const PTPSetterRow& row, const DzDeviceProperty* value) {
    const std::uint64_t requested = value->GetCurrentValue();
    const auto type = static_cast<DzDataType>(row.dataType);
    switch (row.kind) {
    case PTPSetterKind::button:
    case PTPSetterKind::afmfHold: {
        // Only press (2) and release (1) are accepted as button values.
        if (requested != kPress && requested != kRelease) return DzErrorCode::Api_Insufficient;
        const DzError result = SendCommandDevice(row.ptpCode, type, requested);
        // The hold button toggles: each accepted press flips the hold.
        if (result == DzErrorCode::None && row.kind == PTPSetterKind::afmfHold && requested == kPress) {
            aux_.ToggleAFMFHoldState();
        }
        return result;
    }
    case PTPSetterKind::controlValue:
        // The value is cut and sign-extended to the row's type before sending.
        return SendCommandDevice(row.ptpCode, type, normalised(requested, row.dataType));
    case PTPSetterKind::enumeration:
        return SetDevicePropertyCommonEnum(value, row.ptpCode, type);
    case PTPSetterKind::range:
        return SetDevicePropertyCommonRange(value, row.ptpCode, type);
    }
    return DzErrorCode::None;
}

DzError PTPProxy3_0::SetDevicePropertyCommonEnum(const DzDeviceProperty* value, std::uint32_t ptpCode,
                                                 DzDataType type) {
    if (!value) return DzErrorCode::Api_Insufficient;
    // The requested value and the allowed values are both normalised to the type, so signed values
    // compare equal whatever their source width.
    const std::uint64_t requested = normalised(value->GetCurrentValue(), type);
    std::vector<std::uint64_t> allowed;
    {
        XpSingleLock lock(&propertyLock_);
        for (const auto& entry : localProperties_) {
            if (entry->GetCode() != value->GetCode()) continue;
            // The property's display values are preferred, and its plain values are used only when
            // there are none. When the property is not in the local list or has no values, any
            // requested value is sent.
            allowed = valuesOf(entry->GetDisplayValues(), entry->GetDisplayValueSize(), type);
            if (allowed.empty()) allowed = valuesOf(entry->GetValues(), entry->GetValueSize(), type);
            break;
        }
    }
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), requested) == allowed.end()) {
        return DzErrorCode::Api_Insufficient;
    }
    return SetPropertyDevice(ptpCode, type, requested);
}

DzError PTPProxy3_0::SetDevicePropertyCommonRange(const DzDeviceProperty* value, std::uint32_t ptpCode,
                                                  DzDataType type) {
    if (!value) return DzErrorCode::Api_Insufficient;
    const std::uint64_t requested = normalised(value->GetCurrentValue(), type);
    std::vector<std::uint64_t> range;
    {
        XpSingleLock lock(&propertyLock_);
        for (const auto& entry : localProperties_) {
            if (entry->GetCode() != value->GetCode()) continue;
            range = valuesOf(entry->GetValues(), entry->GetValueSize(), type);
            break;
        }
    }
    // The first two stored values are the bounds, compared signed or unsigned by the type; with
    // fewer than two values no check is made. Example: a one-byte signed range stored as FD 03
    // (-3..3) rejects 0xFC, which normalises to -4.
    if (range.size() >= 2) {
        const bool isSigned = (type & 0x1000) != 0;
        const bool below = isSigned ? static_cast<std::int64_t>(requested) < static_cast<std::int64_t>(range[0])
                                    : requested < range[0];
        const bool above = isSigned ? static_cast<std::int64_t>(requested) > static_cast<std::int64_t>(range[1])
                                    : requested > range[1];
        if (below || above) return DzErrorCode::Api_Insufficient;
    }
    return SetPropertyDevice(ptpCode, type, requested);
}

// --- Control codes -------------------------------------------------------------------

DzError PTPProxy3_0::ExecuteControlCode(const PTPControlCodeRequest& request, PTPPropertyList* changed) {
    // Local codes for the S1 and S2 buttons; S2 has the same value as kControlRelease.
    constexpr std::uint32_t kControlS1 = 0xD2C1;
    constexpr std::uint32_t kControlS2 = 0xD2C2;
    const std::uint32_t code = request.controlCode;
    bool buttonsMoved = false;
    DzError result = DzErrorCode::None;

    if (code == PTPControlCodeRequest::kCancelContentsTransfer) return DzErrorCode::Api_Insufficient;
    // The SDK's own Release code runs the release command with value 0 or 1; larger values are
    // refused.
    if (code == PTPControlCodeRequest::kRelease) {
        if (request.value > 1) return DzErrorCode::Api_Insufficient;
        result = SendCommand(kCommandRelease, static_cast<std::uint32_t>(request.value), nullptr);
        buttonsMoved = true;
    } else {
        // Any other code must be a 16-bit camera control code that the camera lists among its
        // extension codes.
        if (code == 0 || code > 0xFFFF) return DzErrorCode::Api_Insufficient;
        if (!IsExistSDIExtDeviceCode(static_cast<std::uint16_t>(code))) return DzErrorCode::Generic_NotSupported;
        // A button that is not currently settable falls through to a plain send below.
        if ((code == kControlS1 && aux_.IsS1Settable()) || (code == kControlS2 && aux_.IsS2Settable())) {
            // The shutter buttons go through their properties so that S1 and
            // S2 stay in step with the camera.
            DzDeviceProperty button;
            button.SetCode(code == kControlS1 ? PTPProxyAux::kS1Code : PTPProxyAux::kS2Code);
            button.SetCurrentValue(request.value);
            result = code == kControlS1 ? aux_.SetS1(&button) : aux_.SetS2(&button);
            buttonsMoved = true;
        } else if (request.dataType == DzDataType_STR) {
            // The text's last unit is its terminator, which the PTP string
            // carries in its count.
            auto bytes = ptpStringBytes(request.text.data(), request.text.size());
            result = SendCommandDeviceStr(code, static_cast<std::uint32_t>(bytes.size()), bytes.data());
        } else {
            // Data type 0 means UInt16.
            const auto type = static_cast<DzDataType>(request.dataType == 0 ? DzDataType_UInt16 : request.dataType);
            result = SendCommandDevice(code, type, request.value);
        }
    }

    // After a successful button move the current S1 and S2 states are appended; a state that aux_
    // fails to report is left out.
    if (result == DzErrorCode::None && buttonsMoved && changed) {
        auto s1 = std::make_shared<DzDeviceProperty>();
        auto s2 = std::make_shared<DzDeviceProperty>();
        if (aux_.GetS1(s1) == DzErrorCode::None) changed->push_back(std::move(s1));
        if (aux_.GetS2(s2) == DzErrorCode::None) changed->push_back(std::move(s2));
    }
    return result;
}

// --- The property walk ---------------------------------------------------------------

DzError PTPProxy3_0::ParsePropertyBuffer(std::uint32_t type, PTPDataReader& cursor, std::uint8_t& enable,
                                         std::uint64_t& current, std::vector<std::uint16_t>& text) {
    // Record: code (2), data type (2), get/set (1), enable (1), then the
    // default and current values.
    const PTPValueType valueType = calcDataTypeSize(type);
    // A non-string type with no known size cannot be stepped over, so the walk stops as not
    // supported.
    if (type != kPTPTypeString && valueType.size == 0) return DzErrorCode::Generic_SeriousErrorNotSupported;
    // Reads go through a copy, so cursor moves only when the whole record parsed; on failure the
    // caller's position is unchanged.
    PTPDataReader record = cursor;
    // skip(5) passes the code, data type and get/set fields.
    if (!record.skip(5) || !record.readU8(enable)) return DzErrorCode::Adaptor_InvalidProperty;

    if (type == kPTPTypeString) {
        // The default string is skipped and the current string is read through another copy, so
        // the cursor stays at the current string, where PTPPropertyRecord expects a text record's
        // form cursor.
        if (!record.skipPTPString()) return DzErrorCode::Adaptor_InvalidProperty;
        PTPDataReader currentString = record;
        if (!currentString.readPTPString(text)) return DzErrorCode::Adaptor_InvalidProperty;
        current = 0;
        cursor = record;  // at the current string's count byte
        return DzErrorCode::None;
    }
    // The default value is skipped and the current value read sign- or zero-extended; the cursor
    // then sits at the form flag.
    if (!record.skip(valueType.size)) return DzErrorCode::Adaptor_InvalidProperty;
    const bool read = valueType.isSigned ? record.readSigned(valueType.size, current)
                                         : record.readUnsigned(valueType.size, current);
    if (!read) return DzErrorCode::Adaptor_InvalidProperty;
    cursor = record;
    return DzErrorCode::None;
}

DzError PTPProxy3_0::ParseFormBuffer(std::uint32_t type, PTPDataReader& cursor) {
    std::uint8_t flag = 0;
    if (!cursor.readU8(flag)) return DzErrorCode::Adaptor_InvalidProperty;
    // For a string only the flag byte is consumed.
    if (type == kPTPTypeString) return DzErrorCode::None;
    const PTPValueType valueType = calcDataTypeSize(type);
    if (valueType.size == 0) return DzErrorCode::Generic_SeriousErrorNotSupported;
    switch (flag) {
    case FORM_FLAG_NONE:
        return DzErrorCode::None;
    case FORM_FLAG_RANGE:
        // A range form holds three values of the type, the first two of which the setters use as
        // bounds.
        return cursor.skip(3 * std::size_t{valueType.size}) ? DzErrorCode::None : DzErrorCode::Adaptor_InvalidProperty;
    case FORM_FLAG_ENUM:
        // An enumeration form holds two counted lists, and skip checks each count against the
        // bytes left. Example: a UInt16 list of count 3 consumes 2 + 6 bytes.
        for (int list = 0; list < 2; ++list) {
            std::uint16_t count = 0;
            if (!cursor.readU16(count) || !cursor.skip(std::size_t{count} * valueType.size)) {
                return DzErrorCode::Adaptor_InvalidProperty;
            }
        }
        return DzErrorCode::None;
    default:
        // An unknown flag stops the walk, since the form's length cannot be known.
        return DzErrorCode::Generic_SeriousErrorNotSupported;
    }
}

DzError PTPProxy3_0::ParseDevicePropertyCommon(std::uint32_t ptpCode, std::uint32_t type, PTPPropertyList& out,
                                               const PTPPropertyRecord& record, bool force) {
    DzDevicePropertyCode sdk{};
    const bool known = ConvertDevicePropertyCode(ptpCode, sdk);
    // A code without a row stays invisible to the SDK.
    if (!known && !force) return DzErrorCode::None;
    // With force, an unmapped code keeps its PTP code as the SDK code.
    const std::uint32_t sdkCode = known ? static_cast<std::uint32_t>(sdk) : ptpCode;
    if (type == kPTPTypeString) return ParsePropertyStr(sdkCode, out, record);
    // A non-string type of unknown size gives no property.
    if (calcDataTypeSize(type).size == 0) return DzErrorCode::None;
    PTPDataReader form = record.form;
    std::uint8_t flag = 0;
    if (!form.readU8(flag)) return DzErrorCode::Adaptor_InvalidProperty;
    if (flag == FORM_FLAG_ENUM) return ParsePropertyEnum(sdkCode, out, record);
    if (flag == FORM_FLAG_RANGE) return ParsePropertyRange(sdkCode, out, record);
    // A record with no form gives no property.
    return DzErrorCode::None;
}

// Picks the enable-flag decoder by the row's rule; an IfListed rule applies its special decoder
// only when the camera lists the row's extension code, else the plain one.
std::int16_t PTPProxy3_0::enableFlagFor(const PTPDecoderRow& row, std::uint8_t state) {
    switch (row.enable) {
    case PTPEnableRule::plain:
        return ParseEnableFlag(state);
    case PTPEnableRule::forceTrueIfListed:
        return IsExistSDIExtDeviceCode(row.extensionCode) ? ParseEnableFlagForceTrue(state) : ParseEnableFlag(state);
    case PTPEnableRule::noDisplayOnly:
        return ParseEnableFlagNoDispOnly(state);
    case PTPEnableRule::noDisplayOnlyIfListed:
        return IsExistSDIExtDeviceCode(row.extensionCode) ? ParseEnableFlagNoDispOnly(state) : ParseEnableFlag(state);
    }
    return ParseEnableFlag(state);
}

namespace {

// Builds a property with no values; callers add them with storeValues.
std::shared_ptr<DzDeviceProperty> makeProperty(std::uint32_t code, std::uint32_t type, std::int16_t enable,
                                               std::uint64_t current) {
    auto property = std::make_shared<DzDeviceProperty>();
    property->SetCode(code);
    property->SetValueType(type);
    property->SetPropertyEnableFlag(enable);
    property->SetCurrentValue(current);
    return property;
}

// Reads one enumeration list of the record's type at the cursor.
bool readList(PTPDataReader& form, const PTPValueType& type, std::vector<std::uint64_t>& values) {
    std::uint16_t count = 0;
    // canRead checks that the whole list fits before resizing, so a count from the camera cannot
    // make the list larger than the received bytes allow.
    if (!form.readU16(count) || !form.canRead(std::size_t{count} * type.size)) return false;
    values.resize(count);
    for (auto& value : values) {
        if (type.isSigned) {
            form.readSigned(type.size, value);
        } else {
            form.readUnsigned(type.size, value);
        }
    }
    return true;
}

// Alloc sizes the value and display-value buffers in bytes; values fill the first and setValues
// the display buffer, each width bytes little-endian.
void storeValues(DzDeviceProperty& property, const std::vector<std::uint64_t>& values,
                 const std::vector<std::uint64_t>& setValues, std::uint32_t width) {
    property.Alloc(static_cast<std::uint32_t>(values.size() * width), static_cast<std::uint32_t>(setValues.size() * width),
                   0);
    for (std::size_t i = 0; i < values.size(); ++i) storeValue(property.GetValues() + i * width, values[i], width);
    for (std::size_t i = 0; i < setValues.size(); ++i) {
        storeValue(property.GetDisplayValues() + i * width, setValues[i], width);
    }
}

}  // namespace

// The cameras this SDK serves encode the values of these properties as the
// SDK does, so the decoders' value maps are identities.
DzError PTPProxy3_0::decodeEnumeration(const PTPDecoderRow& row, PTPPropertyList& out, const PTPPropertyRecord& record,
                                       std::shared_ptr<DzDeviceProperty>* added) {
    // Only an enumeration form fills the value list; any other form gives a property with no
    // values. When added is given it receives the same property that goes into out.
    const PTPValueType type = calcDataTypeSize(record.dataType);
    std::vector<std::uint64_t> values;
    PTPDataReader form = record.form;
    std::uint8_t flag = 0;
    if (!form.readU8(flag)) return DzErrorCode::Adaptor_InvalidProperty;
    if (flag == FORM_FLAG_ENUM && type.size != 0 && !readList(form, type, values)) {
        return DzErrorCode::Adaptor_InvalidProperty;
    }
    auto property = makeProperty(row.sdkCode, row.dataType, enableFlagFor(row, record.enable), record.current);
    // Values are stored at the SDK type's width, not the camera's.
    storeValues(*property, values, {}, sdkValueSize(row.dataType));
    if (added) *added = property;
    out.push_back(std::move(property));
    return DzErrorCode::None;
}

DzError PTPProxy3_0::decodeRange(const PTPDecoderRow& row, PTPPropertyList& out, const PTPPropertyRecord& record,
                                 std::int16_t enableFlag, std::vector<std::uint64_t>* formValues) {
    const PTPValueType type = calcDataTypeSize(record.dataType);
    std::vector<std::uint64_t> values;
    PTPDataReader form = record.form;
    std::uint8_t flag = 0;
    if (!form.readU8(flag)) return DzErrorCode::Adaptor_InvalidProperty;
    // A range form is read as three values; without one the property has no values and formValues
    // receives an empty list.
    if (flag == FORM_FLAG_RANGE && type.size != 0) {
        values.resize(3);
        for (auto& value : values) {
            const bool read = type.isSigned ? form.readSigned(type.size, value) : form.readUnsigned(type.size, value);
            if (!read) return DzErrorCode::Adaptor_InvalidProperty;
        }
    }
    auto property = makeProperty(row.sdkCode, row.dataType, enableFlag, record.current);
    storeValues(*property, values, {}, sdkValueSize(row.dataType));
    out.push_back(std::move(property));
    if (formValues) *formValues = values;
    return DzErrorCode::None;
}

DzError PTPProxy3_0::decodeButton(const PTPDecoderRow& row, PTPPropertyList& out, const PTPPropertyRecord& record) {
    // Only 1 and 2 pass as the current button value, anything else is stored as 0; the allowed
    // values are always 1 and 2, two bytes each.
    const std::uint64_t current = (record.current == 1 || record.current == 2) ? record.current : 0;
    auto property = makeProperty(row.sdkCode, row.dataType, enableFlagFor(row, record.enable), current);
    storeValues(*property, {1, 2}, {}, 2);
    out.push_back(std::move(property));
    return DzErrorCode::None;
}

DzError PTPProxy3_0::decodeFocusMagnifier(const PTPDecoderRow& row, PTPPropertyList& out,
                                          const PTPPropertyRecord& record, PTPLiveViewPropertyList* liveView) {
    const PTPValueType type = calcDataTypeSize(record.dataType);
    std::vector<std::uint64_t> values;
    std::vector<std::uint64_t> setValues;
    PTPDataReader form = record.form;
    std::uint8_t flag = 0;
    if (!form.readU8(flag)) return DzErrorCode::Adaptor_InvalidProperty;
    if (flag == FORM_FLAG_ENUM && type.size != 0 &&
        (!readList(form, type, values) || !readList(form, type, setValues))) {
        return DzErrorCode::Adaptor_InvalidProperty;
    }
    // Records whether the current value uses any bit above the low 32.
    focusMagnifier_ = record.current > 0xFFFFFFFFull;
    auto property = makeProperty(row.sdkCode, row.dataType, enableFlagFor(row, record.enable), record.current);
    // Both lists are stored at 8 bytes per value whatever the record's type.
    storeValues(*property, values, setValues, 8);
    out.push_back(std::move(property));
    if (liveView) {
        // The live view draws the magnifier's frame from the same setting.
        auto frame = std::make_shared<DzLiveViewProperty>();
        // The frame holds the full 64-bit current value.
        frame->SetCode(kLiveViewFocusMagnifierFrame);
        frame->Alloc(sizeof(std::uint64_t));
        storeValue(frame->GetValue(), record.current, sizeof(std::uint64_t));
        liveView->push_back(std::move(frame));
    }
    return DzErrorCode::None;
}

DzError PTPProxy3_0::ParseBATTERY_REMAIN(PTPPropertyList& out, const PTPPropertyRecord& record, std::uint32_t sdkCode) {
    // Stored as a signed 16-bit range property with no values.
    out.push_back(makeProperty(sdkCode, DzDataType_Int16 | DzDataType_RangeBit, ParseEnableFlag(record.enable),
                               record.current));
    return DzErrorCode::None;
}

DzError PTPProxy3_0::ParseBATTERYLEVEL(PTPPropertyList& out, const PTPPropertyRecord& record, std::uint32_t sdkCode) {
    // Maps the camera's level: 3..10 become 1..8, 11..15 become 0x10001..0x10005, 16 becomes
    // 0x10000, 1 and 2 become 0xFFFFFFFD, 255 becomes 0xFFFFFFFE, and any other level 0xFFFFFFFF.
    // Example: level 12 gives 0x10002.
    const std::uint64_t level = record.current;
    std::uint32_t value = 0xFFFFFFFF;
    if (level >= 3 && level <= 10) {
        value = static_cast<std::uint32_t>(level - 2);
    } else if (level >= 11 && level <= 15) {
        value = 0x10000 | static_cast<std::uint32_t>(level - 10);
    } else if (level == 16) {
        value = 0x10000;
    } else if (level == 1 || level == 2) {
        value = 0xFFFFFFFD;
    } else if (level == 255) {
        value = 0xFFFFFFFE;
    }
    auto property = makeProperty(sdkCode, DzDataType_UInt32 | DzDataType_RangeBit, ParseEnableFlag(record.enable),
                                 value);
    out.push_back(std::move(property));
    return DzErrorCode::None;
}

DzError PTPProxy3_0::ParseREMOTE_CTRL_RESTRICTION(PTPPropertyList& out, const PTPPropertyRecord& record) {
    // aux_ counts the restriction as active only when the value is 1 and the record is enabled;
    // the property keeps the raw value.
    aux_.SetRemoteCtrlRestriction(record.current == 1 && record.enable != 0);
    out.push_back(makeProperty(0xF06, DzDataType_UInt8 | DzDataType_ArrayBit, ParseEnableFlag(record.enable),
                               record.current));
    return DzErrorCode::None;
}

DzError PTPProxy3_0::ParseSNAPSHOT_INFO(PTPPropertyList& out, const PTPPropertyRecord& record) {
    // Bit 0x8000 goes to aux_ as the get-image-file flag and the property carries only the low 15
    // bits. Example: 0x8003 sets the flag and stores 3.
    aux_.SetGetImageFile((record.current & 0x8000) != 0);
    out.push_back(makeProperty(0x701, DzDataType_UInt16 | DzDataType_RangeBit, ParseEnableFlag(record.enable),
                               record.current & 0x7FFF));
    return DzErrorCode::None;
}

DzError PTPProxy3_0::ParseExposureProgramMode(PTPPropertyList& out, const PTPPropertyRecord& record,
                                              const PTPDecoderRow& row) {
    const DzError result = decodeEnumeration(row, out, record);
    if (result != DzErrorCode::None) return result;
    // aux_ sees the mode only after the property was added, and its result is returned.
    return aux_.ParseExposureProgramModeAux(record.current);
}

DzError PTPProxy3_0::ParseSpecificProperty(const PTPDecoderRow& row, PTPPropertyList& out,
                                           const PTPPropertyRecord& record, PTPLiveViewPropertyList* liveView) {
    switch (row.kind) {
    case PTPDecoderKind::enumeration:
        return decodeEnumeration(row, out, record);
    case PTPDecoderKind::range:
        return decodeRange(row, out, record, enableFlagFor(row, record.enable));
    case PTPDecoderKind::plainValue:
        out.push_back(makeProperty(row.sdkCode, row.dataType, enableFlagFor(row, record.enable), record.current));
        return DzErrorCode::None;
    case PTPDecoderKind::noProperty:
        return DzErrorCode::None;
    case PTPDecoderKind::notImplemented:
        return ParseNotimpl();
    case PTPDecoderKind::commonFromTable:
        // Goes through the property code table without force, so codes with no mapping stay
        // hidden.
        return ParseDevicePropertyCommon(record.ptpCode, record.dataType, out, record, false);
    case PTPDecoderKind::batteryRemain:
        return ParseBATTERY_REMAIN(out, record, row.sdkCode);
    case PTPDecoderKind::batteryLevel:
        return ParseBATTERYLEVEL(out, record, row.sdkCode);
    case PTPDecoderKind::remoteControlRestriction:
        return ParseREMOTE_CTRL_RESTRICTION(out, record);
    case PTPDecoderKind::snapshotInfo:
        return ParseSNAPSHOT_INFO(out, record);
    case PTPDecoderKind::exposureProgramMode:
        return ParseExposureProgramMode(out, record, row);
    case PTPDecoderKind::button:
        return decodeButton(row, out, record);
    case PTPDecoderKind::dateTimeSetting:
        out.push_back(makeProperty(row.sdkCode, row.dataType,
                                   record.enable == 1 ? DzPropertyEnableFlag_SetOnly : DzPropertyEnableFlag_Disabled, 0));
        return DzErrorCode::None;
    case PTPDecoderKind::liveViewArea:
        // The raw current value is kept in liveViewAreaSize_, and the property is display-only
        // whenever the camera enables it.
        liveViewAreaSize_ = record.current;
        return decodeRange(row, out, record,
                           record.enable != 0 ? DzPropertyEnableFlag_DisplayOnly : DzPropertyEnableFlag_Disabled);
    case PTPDecoderKind::customWBCaptureableArea: {
        std::vector<std::uint64_t> area;
        // The property is built with current value 0; the range values are copied into
        // customWBArea_, and any slot the form did not supply keeps its earlier value.
        PTPPropertyRecord zeroed = record;
        zeroed.current = 0;
        const DzError result = decodeRange(row, out, zeroed, enableFlagFor(row, record.enable), &area);
        for (std::size_t i = 0; i < area.size() && i < 3; ++i) customWBArea_[i] = static_cast<std::uint32_t>(area[i]);
        return result;
    }
    case PTPDecoderKind::focusMagnifier:
        return decodeFocusMagnifier(row, out, record, liveView);
    case PTPDecoderKind::baseLookImportCommandVersion:
        baseLookImportEnable_ = ParseEnableFlag(record.enable);
        return DzErrorCode::None;
    case PTPDecoderKind::focusSpeedRange: {
        std::vector<std::uint64_t> range;
        const DzError result = decodeRange(row, out, record, enableFlagFor(row, record.enable), &range);
        // Only a full three-value range updates the stored focus speed bounds, each cut to a
        // signed byte.
        if (range.size() == 3) {
            focusSpeedRange_[0] = static_cast<std::int8_t>(range[0]);
            focusSpeedRange_[1] = static_cast<std::int8_t>(range[1]);
        }
        return result;
    }
    case PTPDecoderKind::zoomSpeedRange: {
        std::vector<std::uint64_t> range;
        const DzError result = decodeRange(row, out, record, enableFlagFor(row, record.enable), &range);
        // Each range value is copied into zoomSpeedRange_; without a range form the stored values
        // stay as they were.
        for (std::size_t i = 0; i < range.size() && i < 3; ++i) zoomSpeedRange_[i] = static_cast<std::int32_t>(range[i]);
        return result;
    }
    case PTPDecoderKind::monitoringCipherType:
        // The cipher settings go only to aux_ and give no property.
        aux_.SetMonitoringCipherType(static_cast<std::uint8_t>(record.current));
        return DzErrorCode::None;
    case PTPDecoderKind::monitoringCipherIV:
        // The IV and key are taken only from text records, with the string's unit count cut to one
        // byte.
        if (record.dataType == kPTPTypeString) {
            aux_.SetMonitoringCipherIV(static_cast<std::uint8_t>(record.currentString.size()),
                                       record.currentString.data());
        }
        return DzErrorCode::None;
    case PTPDecoderKind::monitoringCipherKey:
        if (record.dataType == kPTPTypeString) {
            aux_.SetMonitoringCipherKey(static_cast<std::uint8_t>(record.currentString.size()),
                                        record.currentString.data());
        }
        return DzErrorCode::None;
    }
    return DzErrorCode::None;
}
