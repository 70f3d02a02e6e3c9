/*
 * PTPProxy turns SDK requests into calls on an IDeviceConnection and decodes what the camera sends
 * back. RefDeviceInfo and RefExtDeviceInfo fill the operation and extension-code lists that
 * IsExistOperationCode and IsExistSDIExtDeviceCode search. SetRemoteSDKInfo sends only when the
 * first list holds its operation, so the device information has to be read before it. Commands and
 * properties leave as a PTPRequestBlock built from the code and secondRequestParameter_;
 * GetAllProperties hands the camera's dataset to ParseProperties, which sends each record through
 * the skip and decoder tables. The restriction sets and the local property list are shared under
 * propertyLock_, and calls that go to the connection do nothing or return an error when the proxy
 * was built without one.
 */
#include "camera-sdk/core/proxy/PTPProxy.hpp"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "camera-sdk/core/LjLogUtil.hpp"
#include "camera-sdk/core/proxy/PTPCommandTable.hpp"
#include "camera-sdk/core/proxy/PTPContentsParser.hpp"
#include "camera-sdk/core/proxy/PTPDecoderTable.hpp"
#include "camera-sdk/core/proxy/PTPDeviceInfoParser.hpp"
#include "camera-sdk/core/proxy/PTPPropertyTypes.hpp"
#include "camera-sdk/core/proxy/PTPProxyLog.hpp"
#include "camera-sdk/core/proxy/PTPRequestBlock.hpp"
#include "camera-sdk/portability/XpSingleLock.hpp"
#include "camera-sdk/tables/DevicePropertyCodeTable.hpp"
#include "camera-sdk/tables/DzCodeNameTables.hpp"

using namespace DZSDK;

namespace {

// Operation code searched for among the DeviceInfo operations; SetRemoteSDKInfo sends nothing when
// the camera lacks it.
constexpr std::uint16_t kOperationRemoteSDKInfo = 0x9214;
// Sent with value 1 by DisConnect(true).
constexpr std::uint32_t kControlDisconnectNotice = 0xD2C5;
// Sent with value 2 by SendOneShotCommand.
constexpr std::uint32_t kControlOneShot = 0xD2C7;
// Both records are handled inside ParseProperties: 0xD02A only sets d02aSeen_, and the string of
// the first 0xD278 string record is kept in d278Text_.
constexpr std::uint16_t kPropertyFtpSeen = 0xD02A;
constexpr std::uint16_t kPropertyD278 = 0xD278;

// 0x3001 is the MTP association format, used to ask for folders; the codes below are the MTP
// object property codes read by the contents calls.
constexpr std::uint32_t kFormatAssociation = 0x3001;
constexpr std::uint32_t kMtpObjectFileName = 0xDC07;
constexpr std::uint32_t kMtpObjectSize = 0xDC04;
constexpr std::uint32_t kMtpDateCreated = 0xDC08;
constexpr std::uint32_t kMtpWidth = 0xDC87;
constexpr std::uint32_t kMtpHeight = 0xDC88;

// The model field holds a count byte and at most 32 units; the serial field keeps 9 units starting
// at unit 24.
constexpr std::size_t kModelNameUnits = 32;
constexpr std::size_t kSerialFirstUnit = 24;
constexpr std::size_t kSerialUnits = 9;

// Value-initialized, so bytes the camera does not fill read as 0; null when allocation fails,
// which callers turn into Memory_OutOfMemory.
std::unique_ptr<std::uint8_t[]> zeroedBuffer(std::size_t size) {
    return std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[size]());
}

// Narrowed text that is always NUL-terminated: a camera string without its
// NUL gets one, so no reader of the record runs past its buffer.
std::vector<std::uint8_t> terminated(std::vector<std::uint8_t> text) {
    // Examples: {'A','B'} becomes {'A','B',0}, an empty name becomes {0}, and {'A',0} is left as
    // it is.
    if (text.empty() || text.back() != 0) text.push_back(0);
    return text;
}

// Least significant byte first: putLE(p, 0x0102, 2) writes 0x02 then 0x01; bits above width bytes
// are dropped.
void putLE(std::uint8_t* out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

PTPProxy::PTPProxy(AdaptorConnectFunc connectEntry, AdaptorReleaseConnectionFunc releaseEntry,
                   IDeviceConnection* connection, LjLogUtil* log)
    : connection_(connection),
      log_(log),
      connectEntry_(connectEntry),
      releaseEntry_(releaseEntry),
      osInfoSource_(&GetOsInfo) {
    // Initialize is not called without a connection, and the aux_ delegates below rely on that
    // setup.
    if (connection_) aux_.Initialize(connection_, log_);
}

PTPProxy::~PTPProxy() = default;

void PTPProxy::log(std::uint32_t kind, const char* format, ...) const {
    // Returns before va_start when there is no log or the kind is off, so the arguments are never
    // formatted.
    if (!log_ || !log_->IsEnabled(kind)) return;
    va_list args;
    va_start(args, format);
    log_->vOutputLjLogFile(kind, format, args);
    va_end(args);
}

// --- Connection -------------------------------------------------------------

DzError PTPProxy::DisConnect() { return DzErrorCode::Generic_Notimpl; }

DzError PTPProxy::DisConnect(bool notify) {
    if (!connection_) return DzErrorCode::Generic_Unknown;
    DzError noticeResult = DzErrorCode::None;
    // The notice goes out before the release. When the release fails its error is returned,
    // otherwise the notice's result is, so a failed notice still shows after a good release.
    if (notify) noticeResult = SendCommandDevice(kControlDisconnectNotice, DzDataType_UInt16, 1);
    const DzError releaseResult = DisConnect();
    return releaseResult != DzErrorCode::None ? releaseResult : noticeResult;
}

DzError PTPProxy::RefProxyVersion(std::uint32_t&) { return DzErrorCode::Generic_Notimpl; }

void PTPProxy::SetEventHandler(void* context, DzEventHandler handler) {
    if (connection_) connection_->SetEventHandler(context, handler);
}

void PTPProxy::SetCancelReceiveRetry() {
    if (connection_) connection_->SetCancelReceiveRetry();
}

void PTPProxy::GetCoreSettings(LjCoreSettings* settings, std::uint32_t mode) {
    if (connection_) connection_->GetCoreSettings(settings, mode);
}

DzError PTPProxy::SetRemoteSDKInfo() {
    if (!IsExistOperationCode(kOperationRemoteSDKInfo)) return DzErrorCode::None;
    if (!connection_) return DzErrorCode::Adaptor_Unknown;

    // Without an OS-info source a fixed pair is sent in its place.
    const DzOsInfo os = osInfoSource_ ? osInfoSource_() : DzOsInfo{0xFF02, 0};
    // The block starts zeroed, so bytes the writes below skip go out as 0; each field is written
    // little-endian at a fixed offset, the OS type and version as 8-byte values at 18 and 30.
    std::uint8_t block[kRemoteSDKInfoSize] = {};
    putLE(block + 0, 3, 2);
    putLE(block + 2, 1, 2);
    putLE(block + 4, 8, 2);
    const std::uint8_t sdkEntry[8] = {0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(block + 6, sdkEntry, sizeof sdkEntry);
    putLE(block + 14, 2, 2);
    putLE(block + 16, 8, 2);
    putLE(block + 18, os.osType, 8);
    putLE(block + 26, 3, 2);
    putLE(block + 28, 8, 2);
    putLE(block + 30, os.osVersion, 8);
    return connection_->SetRemoteSDKInfo(block);
}

DzError PTPProxy::SetVenderCodeVersion(std::int32_t) { return DzErrorCode::Generic_Notimpl; }

void PTPProxy::SetModelInfo(const char* record, std::int16_t value) {
    // At most 256 bytes, and none past the text's NUL: the caller's buffer
    // may be shorter than the record.
    if (record) {
        // assign clears all 256 bytes first, so a shorter record leaves nothing of an earlier one:
        // "AB" gives two bytes and 254 zeros.
        modelRecord_.assign(256, 0);
        std::memcpy(modelRecord_.data(), record, strnlen(record, 256));
    }
    // The value is stored even when record is null, which keeps the previous record.
    modelValue_ = value;
}

// --- Device information -------------------------------------------------------

DzError PTPProxy::RefDeviceInfo() {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    const DzError result = connection_->RefDeviceInfo(&data, &length);
    if (result != DzErrorCode::None) return result;
    // Parsing runs only on a non-empty answer; the connection's result is returned either way.
    if (length > 0 && data) ParseDeviceInfo(data, length);
    return result;
}

void PTPProxy::ParseDeviceInfo(const std::uint8_t* data, std::int32_t length) {
    if (!data || length <= 0) return;
    const auto fields = parsePTPDeviceInfo(data, static_cast<std::size_t>(length));
    // Appended, not replaced: a second call adds the codes again, which IsExistOperationCode does
    // not mind.
    supportedOperations_.insert(supportedOperations_.end(), fields.operations.begin(), fields.operations.end());

    if (fields.modelName) {
        // A longer name is cut to the 32 units the field holds.
        const std::size_t count = std::min(fields.modelName->size(), kModelNameUnits);
        std::memset(modelName_, 0, sizeof modelName_);
        // Layout: the count at byte 0, then unit i little-endian at byte 1 + 2i; a 5-unit name
        // fills bytes 1 to 10 and the rest stays zero. Without a model string the field keeps its
        // old contents.
        modelName_[0] = static_cast<std::uint8_t>(count);
        for (std::size_t i = 0; i < count; ++i) putLE(modelName_ + 1 + 2 * i, (*fields.modelName)[i], 2);
    }
    if (fields.serialNumber) {
        // Units 24 to 32: the last eight characters and the NUL of a
        // 32-character serial. Units the string does not have stay zero.
        std::memset(bodySerialNumber_, 0, sizeof bodySerialNumber_);
        // The count byte is always 9. A 20-unit serial copies nothing, since unit 24 lies past it;
        // a 30-unit serial copies units 24 to 29 and leaves three units zero.
        bodySerialNumber_[0] = kSerialUnits;
        const auto& serial = *fields.serialNumber;
        for (std::size_t i = 0; i < kSerialUnits && kSerialFirstUnit + i < serial.size(); ++i) {
            putLE(bodySerialNumber_ + 1 + 2 * i, serial[kSerialFirstUnit + i], 2);
        }
    }
}

DzError PTPProxy::RefExtDeviceInfo() {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    std::uint8_t* data = nullptr;
    std::int32_t length = 0;
    const DzError result = connection_->RefExtDeviceInfo(&data, &length);
    if (result != DzErrorCode::None) return result;
    if (length > 0 && data) ParseExtDeviceInfo(data, length);
    return result;
}

void PTPProxy::ParseExtDeviceInfo(const std::uint8_t* data, std::int32_t length) {
    if (!data || length < 2) return;
    const auto codes = parsePTPExtDeviceInfo(data, static_cast<std::size_t>(length));
    // Appended like the operations, so repeated calls add the codes again.
    supportedExtensionCodes_.insert(supportedExtensionCodes_.end(), codes.begin(), codes.end());
}

void PTPProxy::GetBodySerialNumber(std::uint8_t* buffer) {
    // Copies the whole field, so buffer must hold sizeof bodySerialNumber_ bytes.
    if (buffer) std::memcpy(buffer, bodySerialNumber_, sizeof bodySerialNumber_);
}

void PTPProxy::GetModelName(std::uint8_t* buffer, std::uint32_t size) {
    // A buffer smaller than the field is left untouched.
    if (!buffer || size < sizeof modelName_) return;
    std::memcpy(buffer, modelName_, sizeof modelName_);
}

// Linear search of the list RefDeviceInfo fills; false for every code before that call.
bool PTPProxy::IsExistOperationCode(std::uint16_t code) {
    return std::find(supportedOperations_.begin(), supportedOperations_.end(), code) != supportedOperations_.end();
}

bool PTPProxy::IsExistSDIExtDeviceCode(std::uint16_t code) {
    return std::find(supportedExtensionCodes_.begin(), supportedExtensionCodes_.end(), code) !=
           supportedExtensionCodes_.end();
}

bool PTPProxy::CanExecuteOperationCode(std::uint32_t) { return true; }

// packed holds the operation in its high 16 bits and the code in the low 16; only 0x9205 and
// 0x9207 are converted. Control codes are tried first, then property codes. Example: 0x9205D2C3
// gives code 0xD2C3, whose button row yields one kSetDeviceProperty entry for property 0x2. output
// may be null to get the count only; at most kMaxOperationResultCodes entries are written.
bool PTPProxy::ConvertPTPCodeToDZSDKCode(std::uint32_t packed, PTPOperationResultCode* output, std::uint32_t& count) {
    count = 0;
    const std::uint32_t operation = packed >> 16;
    if (operation != 0x9205 && operation != 0x9207) return false;
    const auto code = static_cast<std::uint16_t>(packed & 0xFFFF);

    const auto controls = ConvertPTPSDIControlCodeToDZSDKCodes(code);
    if (!controls.empty()) {
        const auto n = std::min<std::size_t>(controls.size(), kMaxOperationResultCodes);
        if (output) std::copy_n(controls.begin(), n, output);
        count = static_cast<std::uint32_t>(n);
        return true;
    }
    std::uint32_t sdkCode = 0;
    if (!ConvertPTPDevicePropertyToDZSDKDevicePropertyCode(code, sdkCode)) return false;
    if (output) output[0] = {PTPOperationResultCode::kSetDeviceProperty, sdkCode};
    count = 1;
    return true;
}

std::vector<PTPOperationResultCode> PTPProxy::ConvertPTPSDIControlCodeToDZSDKCodes(std::uint16_t controlCode) {
    std::vector<PTPOperationResultCode> codes;
    // Stops adding at kMaxOperationResultCodes; later entries are dropped without notice.
    auto add = [&](std::uint32_t kind, std::uint32_t code) {
        if (codes.size() < kMaxOperationResultCodes) codes.push_back({kind, code});
    };
    // Each row may give a command entry and a property entry. 0xD2E2 gives kSendCommand 4 and 5.
    // 0xD2C2, whose row has command 0 and button property 0x500, gives kSendCommand 0 and
    // kSetDeviceProperty 0x500.
    for (const PTPCommandRow* row : findPTPCommandRowsByControlCode(controlCode)) {
        if (row->commandId != kPTPButtonOnlyCommandId) add(PTPOperationResultCode::kSendCommand, row->commandId);
        if (row->buttonProperty != 0) add(PTPOperationResultCode::kSetDeviceProperty, row->buttonProperty);
    }
    // A control code no command or button sends reaches the camera only
    // through ExecuteControlCode, which takes the SDK control codes.
    if (codes.empty() && controlCode != 0 && codenames::map_DzControlCode.find(controlCode)) {
        add(PTPOperationResultCode::kExecuteControlCode, controlCode);
    }
    return codes;
}

bool PTPProxy::ConvertPTPDevicePropertyToDZSDKDevicePropertyCode(std::uint32_t ptpCode, std::uint32_t& sdkCode) {
    // Stays 0xFFFFFFFF when the code has no SDK property.
    sdkCode = 0xFFFFFFFF;
    DzDevicePropertyCode code{};
    if (!ConvertDevicePropertyCode(ptpCode, code)) return false;
    sdkCode = static_cast<std::uint32_t>(code);
    return true;
}

void PTPProxy::AddOperationCodeRestrictionInfo(std::uint16_t operationCode) {
    // The restriction sets share propertyLock_ with the local property list; being sets, they keep
    // a repeated code once.
    XpSingleLock lock(&propertyLock_);
    operationRestrictions_.insert(operationCode);
}

void PTPProxy::ClearOperationCodeRestrictionInfo() {
    XpSingleLock lock(&propertyLock_);
    operationRestrictions_.clear();
}

void PTPProxy::AddControlCodeRestrictionInfo(std::uint16_t controlCode) {
    XpSingleLock lock(&propertyLock_);
    // SendCommandDevice and SendCommandDeviceStr consult this set while the force-enable flag is
    // on.
    controlRestrictions_.insert(controlCode);
}

void PTPProxy::ClearControlCodeRestrictionInfo() {
    XpSingleLock lock(&propertyLock_);
    controlRestrictions_.clear();
}

// These delegate to aux_, which was initialized only if the proxy had a connection.
bool PTPProxy::GetForceEnableFlag() { return aux_.GetForceEnableFlag(); }
bool PTPProxy::IsGetImageFile() { return aux_.IsGetImageFile(); }
void PTPProxy::SetPartialFileTransferMode(bool enabled) { partialFileTransfer_ = enabled; }

DzError PTPProxy::CreateDevicePropertyS1() { return aux_.CreateDevicePropertyS1(); }
DzError PTPProxy::CreateDevicePropertyS2() { return aux_.CreateDevicePropertyS2(); }

DzError PTPProxy::DoGetOperationResultsSupported(std::vector<std::uint32_t>&) {
    return DzErrorCode::Generic_NotSupported;
}
DzError PTPProxy::GetFTPSettingListDataVersion(std::uint16_t*) { return DzErrorCode::Generic_NotSupported; }
DzError PTPProxy::GetZoomAndFocusPresetDataVersion(std::uint16_t*) { return DzErrorCode::Generic_NotSupported; }
DzError PTPProxy::GetTimeZoneSetting(std::uint32_t, void*, std::uint32_t*) { return DzErrorCode::Generic_NotSupported; }
DzError PTPProxy::GetDataVersionFromStreamSettingList(std::uint16_t*) { return DzErrorCode::Generic_NotSupported; }

// --- Device property code table ------------------------------------------------

bool PTPProxy::ConvertDevicePropertyCode(DzDevicePropertyCode sdkCode, std::uint32_t& ptpCode) {
    unsigned ptp = 0;
    // ptpCode is written only on success.
    if (!DZSDK::ConvertDevicePropertyCode(sdkCode, ptp)) return false;
    ptpCode = ptp;
    return true;
}

bool PTPProxy::ConvertDevicePropertyCode(std::uint32_t ptpCode, DzDevicePropertyCode& sdkCode) {
    return DZSDK::ConvertDevicePropertyCode(static_cast<unsigned>(ptpCode), sdkCode);
}

bool PTPProxy::GetDPMinMaxVal(std::uint32_t sdkCode, std::uint64_t& first, std::uint64_t& second) {
    return DZSDK::GetDPMinMaxVal(sdkCode, first, second);
}

// --- Commands ------------------------------------------------------------------

bool PTPProxy::ConvertDZSDKCommandIdToPTPSDIControlCode(DzCommandId commandId, std::uint16_t& code) {
    code = 0;
    const auto id = static_cast<std::uint32_t>(commandId);
    // Identifiers 2 and 3 are turned down before the lookup with code left at 0; identifier 6
    // gives 0xD2E7.
    if (id == 2 || id == 3) return false;
    const PTPCommandRow* row = findPTPCommandRow(id);
    if (!row) return false;
    code = row->controlCode;
    return true;
}

std::uint32_t PTPProxy::GetCheckEnableStatusForSendCommand(DzCommandId commandId) {
    const PTPCommandRow* row = findPTPCommandRow(static_cast<std::uint32_t>(commandId));
    // Returns 0 both for an identifier without a row and for a row that checks nothing; command 9
    // gives 0x72D.
    return row ? row->checkProperty : 0;
}

DzError PTPProxy::ExecuteControlCode(const PTPControlCodeRequest&, PTPPropertyList*) {
    return DzErrorCode::Generic_Notimpl;
}

DzError PTPProxy::SendCommand(std::uint32_t, std::uint32_t, DzDeviceProperty*) {
    return DzErrorCode::Generic_Notimpl;
}

DzError PTPProxy::SendCommandDevice(std::uint32_t controlCode, DzDataType type, std::uint64_t value) {
    constexpr std::uint32_t kCancelMediaFormat = 0xD2E7;
    // With the force-enable flag on, only control codes added through
    // AddControlCodeRestrictionInfo go out, compared as u16; 0xD2E7, the code of command 6, is
    // exempt. Other codes return Api_InvalidCalled before any logging, and the lock is held only
    // for the check.
    if (controlCode != kCancelMediaFormat && aux_.GetForceEnableFlag()) {
        XpSingleLock lock(&propertyLock_);
        if (!controlRestrictions_.count(static_cast<std::uint16_t>(controlCode))) return DzErrorCode::Api_InvalidCalled;
    }
    // Logged before the connection check, so an attempt without a connection still appears in the
    // log.
    log(kPTPLogRequests, "Send Command: PTP code = %lx, value = %llx", static_cast<unsigned long>(controlCode),
        static_cast<unsigned long long>(value));
    if (!connection_) return DzErrorCode::Generic_Unknown;
    // The request carries the control code and secondRequestParameter_; the value travels
    // separately with its type.
    PTPRequestBlock block(controlCode, secondRequestParameter_);
    return connection_->SendCommand(block.params.data(), block.count, type, value);
}

DzError PTPProxy::SendCommandDeviceStr(std::uint32_t controlCode, std::uint32_t length, std::uint8_t* value) {
    // The same restriction as in SendCommandDevice, with no exemption.
    if (aux_.GetForceEnableFlag()) {
        XpSingleLock lock(&propertyLock_);
        if (!controlRestrictions_.count(static_cast<std::uint16_t>(controlCode))) return DzErrorCode::Api_InvalidCalled;
    }
    // The value logged is the pointer's address, not the string.
    log(kPTPLogRequests, "Set Command: PTP code = %lx, value = %llx", static_cast<unsigned long>(controlCode),
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(value)));
    if (!connection_) return DzErrorCode::Generic_Unknown;
    PTPRequestBlock block(controlCode, secondRequestParameter_);
    return connection_->SendCommandSTR(block.params.data(), block.count, length, value);
}

DzError PTPProxy::SendOneShotCommand() { return SendCommandDevice(kControlOneShot, DzDataType_UInt16, 2); }

DzError PTPProxy::SetProperty(DzDeviceProperty*, DzDeviceProperty*) { return DzErrorCode::Generic_Notimpl; }

DzError PTPProxy::SetPropertyDevice(std::uint32_t ptpCode, DzDataType type, std::uint64_t value) {
    log(kPTPLogRequests, "Set Property: PTP code = %lx, value = %llx", static_cast<unsigned long>(ptpCode),
        static_cast<unsigned long long>(value));
    // Properties pass no restriction check.
    if (!connection_) return DzErrorCode::Generic_Unknown;
    PTPRequestBlock block(ptpCode, secondRequestParameter_);
    return connection_->SetProperty(block.params.data(), block.count, type, value);
}

DzError PTPProxy::SetPropertyDeviceStr(std::uint32_t ptpCode, std::uint32_t length, std::uint8_t* value) {
    log(kPTPLogRequests, "Set Property: code = %lx, value = %llx", static_cast<unsigned long>(ptpCode),
        static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(value)));
    if (!connection_) return DzErrorCode::Generic_Unknown;
    PTPRequestBlock block(ptpCode, secondRequestParameter_);
    return connection_->SetPropertySTR(block.params.data(), block.count, length, value);
}

// --- Captured images -----------------------------------------------------------

DzError PTPProxy::GetImageInfo(ImageInfo**, std::uint32_t) { return DzErrorCode::Generic_Notimpl; }
DzError PTPProxy::GetImage(ImageDataBlock*, ImageInfo**) { return DzErrorCode::Generic_Notimpl; }
DzError PTPProxy::GetPartialImage(ImageDataBlock*) { return DzErrorCode::Generic_Notimpl; }

// --- Contents transfer -----------------------------------------------------------

DzError PTPProxy::SetContentsTransferMode(std::uint32_t mode) {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    // Checking log_ first avoids building the timestamp string when there is no log.
    if (log_) log(kPTPLogRequests, "[%s] Send 0x9212, %d", LjLogUtil::MinutesSecondsNow().c_str(), static_cast<int>(mode));
    return connection_->SetContentsTransferMode(mode);
}

DzError PTPProxy::GetDateFolderList(std::uint32_t, PTPFolderInfoList* folders) {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    if (!folders) return DzErrorCode::Generic_InvalidParameter;
    auto buffer = zeroedBuffer(kFolderListBufferSize);
    if (!buffer) return DzErrorCode::Memory_OutOfMemory;

    // Asks for the file-name property of association objects.
    std::uint32_t params[5] = {0, kFormatAssociation, kMtpObjectFileName, 0, 1};
    std::int32_t received = 0;
    const DzError result =
        connection_->GetObjectPropList(params, 5, kFolderListBufferSize, buffer.get(), &received);
    if (result != DzErrorCode::None) return result;
    // The count is checked against the buffer so the parser never gets a length beyond it.
    if (received < 0 || static_cast<std::uint32_t>(received) > kFolderListBufferSize) return DzErrorCode::Adaptor_GetInfo;

    // The element count comes from the zeroed buffer, so an empty answer
    // reads as a card without folders.
    std::uint32_t elementCount = 0;
    // Only the first four bytes are read, so an answer shorter than that gives a count of 0.
    PTPDataReader(buffer.get(), 4).readU32(elementCount);
    if (elementCount == 0) return DzErrorCode::Contents_Reserved1;
    // A nonzero count with no byte after it is an error of its own.
    if (received < 5) return DzErrorCode::Adaptor_Unknown;

    const auto list = parsePTPFolderPropList(buffer.get(), static_cast<std::size_t>(received));
    // A list that runs past the answer is refused whole: a partial list would
    // pass for the whole card.
    if (list.status != PTPFolderList::Status::ok) return DzErrorCode::Adaptor_GetInfo;
    // Folders are added only after the whole list has parsed, so on any error the caller's list is
    // unchanged.
    for (const auto& record : list.folders) {
        auto folder = std::make_shared<DzMtpFolderInfo>();
        folder->SetHandle(record.handle);
        const auto name = terminated(record.name);
        folder->Alloc(static_cast<std::uint32_t>(name.size()));
        std::memcpy(folder->GetFolderName(), name.data(), name.size());
        folders->push_back(std::move(folder));
    }
    return list.folders.empty() ? DzErrorCode::Adaptor_Unknown : DzErrorCode::None;
}

DzError PTPProxy::GetContentsList(std::uint32_t storage, std::uint32_t folder, std::uint32_t** handles,
                                  std::uint32_t* count) {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    // On any failure *handles and *count are left as they were.
    if (!handles || !count) return DzErrorCode::Generic_InvalidParameter;
    auto buffer = zeroedBuffer(kHandleBufferSize);
    if (!buffer) return DzErrorCode::Memory_OutOfMemory;

    std::int32_t received = 0;
    const DzError result = connection_->GetObjectHandles(storage, 0, folder, kHandleBufferSize, buffer.get(), &received);
    if (result != DzErrorCode::None || received < 4 || static_cast<std::uint32_t>(received) > kHandleBufferSize) {
        return DzErrorCode::Adaptor_GetInfo;
    }
    const auto parsed = parsePTPObjectHandles(buffer.get(), static_cast<std::size_t>(received));
    if (!parsed) return DzErrorCode::Adaptor_GetInfo;

    // Allocated with new[]; the caller owns it after release() and frees it with delete[]. A count
    // of 0 still gives an array.
    auto array = std::unique_ptr<std::uint32_t[]>(new (std::nothrow) std::uint32_t[parsed->size()]);
    if (!array) return DzErrorCode::Memory_OutOfMemory;
    std::copy(parsed->begin(), parsed->end(), array.get());
    *count = static_cast<std::uint32_t>(parsed->size());
    *handles = array.release();
    return DzErrorCode::None;
}

DzError PTPProxy::GetContentsInfo(std::uint32_t handle, DzMtpContentsInfo* info, std::uint32_t) {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    if (!info) return DzErrorCode::Generic_InvalidParameter;
    // The handle is set first; a later failure leaves info filled up to the failing step.
    info->SetContentHandle(handle);

    std::uint8_t buffer[kObjectPropValueBufferSize];
    std::size_t received = 0;
    // One object property; false when the call fails or the answer is shorter
    // than minimum or longer than the buffer.
    auto read = [&](std::uint32_t property, std::size_t minimum) {
        // Every read clears the shared buffer, so no byte of the previous property stays.
        std::memset(buffer, 0, sizeof buffer);
        std::int32_t length = 0;
        if (connection_->GetObjectPropValue(handle, property, sizeof buffer, buffer, &length) != DzErrorCode::None) {
            return false;
        }
        if (length < 0 || static_cast<std::size_t>(length) > sizeof buffer) return false;
        received = static_cast<std::size_t>(length);
        return received >= minimum;
    };

    // A count byte of 0 parses as an empty string, which terminated() turns into a single NUL.
    if (!read(kMtpObjectFileName, 4)) return DzErrorCode::Adaptor_GetInfo;
    auto name = parsePTPNarrowString(buffer, received);
    if (!name) return DzErrorCode::Adaptor_GetInfo;
    const auto fileName = terminated(*name);
    info->Alloc(static_cast<std::uint32_t>(fileName.size()));
    std::memcpy(info->GetFileName(), fileName.data(), fileName.size());

    if (!read(kMtpObjectSize, 4)) return DzErrorCode::Adaptor_GetInfo;
    // read() already required four bytes, so the optional holds a value; up to eight bytes are
    // taken.
    info->SetContentSize(*parsePTPUnsignedValue(buffer, received, 4, 8));

    if (!read(kMtpDateCreated, 1)) return DzErrorCode::Adaptor_GetInfo;
    auto date = parsePTPNarrowString(buffer, received);
    if (!date) return DzErrorCode::Adaptor_GetInfo;
    // The extra 0 ends the text for SetCreationDate even when the camera sent no NUL.
    date->push_back(0);
    info->SetCreationDate(reinterpret_cast<const char*>(date->data()));

    // Height is zeroed before the width read, so a failure on either read leaves no stale height.
    info->SetHeight(0);
    if (!read(kMtpWidth, 1)) return DzErrorCode::Adaptor_GetInfo;
    // One to four bytes, little-endian: an answer of 0x80 0x07 gives 1920.
    info->SetWidth(static_cast<std::uint32_t>(*parsePTPUnsignedValue(buffer, received, 1, 4)));
    if (!read(kMtpHeight, 1)) return DzErrorCode::Adaptor_GetInfo;
    info->SetHeight(static_cast<std::uint32_t>(*parsePTPUnsignedValue(buffer, received, 1, 4)));
    return DzErrorCode::None;
}

DzError PTPProxy::PullContents(std::uint32_t handle, std::uint64_t offset, std::uint32_t size, void* buffer,
                               std::uint32_t* received) {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    // A null buffer is allowed only for a request of size 0.
    if (!received || (!buffer && size > 0)) return DzErrorCode::Generic_InvalidParameter;
    // The connection may keep *received current while the piece arrives, for
    // a reader on another thread; every write to it is atomic.
    std::atomic_ref<std::uint32_t> count(*received);
    // Reset before the call, so a failed call leaves 0 unless the connection wrote to it.
    count.store(0, std::memory_order_relaxed);
    const DzError result = connection_->GetContentsBody(handle, offset, size, buffer, received);
    if (result != DzErrorCode::None) return result;
    // More than was asked would overrun the caller's buffer; nothing at all
    // would leave its reading loop where it was for ever.
    const std::uint32_t got = count.load(std::memory_order_relaxed);
    // Example: asking for 4096 and getting 5000 fails with the count set to 0; asking for 0 and
    // getting 0 passes.
    if (got > size || (got == 0 && size > 0)) {
      count.store(0, std::memory_order_relaxed);
      return DzErrorCode::Adaptor_GetInfo;
    }
    return DzErrorCode::None;
}

DzError PTPProxy::GetThumbnailOrScreennail(std::uint32_t handle, std::uint16_t kind, ImageDataBlock* block) {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    if (!block) return DzErrorCode::Generic_InvalidParameter;
    const DzError result = connection_->GetThumbnailOrScreennail(handle, kind, block);
    if (result != DzErrorCode::None) return result;
    // An image size past the block's buffer fails with imageSize set to 0.
    if (block->imageSize > block->size) {
        block->imageSize = 0;
        return DzErrorCode::Adaptor_GetInfo;
    }
    return DzErrorCode::None;
}

DzError PTPProxy::DownloadData(std::uint32_t* params, std::uint32_t count, std::uint32_t size, void* buffer,
                               std::uint64_t* length) {
    if (!connection_) return DzErrorCode::Adaptor_Unknown;
    // Passed straight to the connection, with no checks of its own.
    return connection_->DownloadData(params, count, size, buffer, length);
}

// --- Properties ------------------------------------------------------------------

DzError PTPProxy::GetAllProperties(std::uint32_t kind, PTPPropertyList* out, PTPLiveViewPropertyList* liveView) {
    if (!connection_) return DzErrorCode::Generic_Unknown;
    if (!out) return DzErrorCode::Generic_InvalidParameter;
    auto buffer = zeroedBuffer(kPropertyBufferSize);
    if (!buffer) return DzErrorCode::Memory_OutOfMemory;
    PTPRequestBlock block(kind, secondRequestParameter_);
    const DzError result =
        connection_->GetAllProperties(block.params.data(), block.count, kPropertyBufferSize, buffer.get());
    if (result != DzErrorCode::None) return result;
    std::uint32_t recordCount = 0;
    // The count is read from the zeroed buffer; 0 means no records and returns with out unchanged.
    // The whole buffer goes to ParseProperties, since the call reports no length.
    PTPDataReader(buffer.get(), kPropertyBufferSize).readU32(recordCount);
    if (recordCount == 0) return result;
    return ParseProperties(buffer.get(), kPropertyBufferSize, out, liveView);
}

DzError PTPProxy::ParseProperties(const std::uint8_t* dataset, std::size_t size, PTPPropertyList* out,
                                  PTPLiveViewPropertyList* liveView) {
    if (!dataset) return DzErrorCode::Adaptor_InvalidProperty;
    if (!out) return DzErrorCode::Generic_InvalidParameter;
    PTPDataReader reader(dataset, size);
    std::uint32_t recordCount = 0;
    // Records start at byte 8, after the u32 count and four bytes the walk passes over.
    if (!reader.readU32(recordCount) || !reader.seek(8)) return DzErrorCode::Adaptor_InvalidProperty;

    for (std::uint32_t i = 0; i < recordCount; ++i) {
        // The count is the camera's: a walk that reaches the end of the
        // dataset before the last record ends with an error.
        PTPPropertyRecord record;
        // A copy reads the code, type and get/set byte, so reader stays at the record start for
        // ParsePropertyBuffer.
        PTPDataReader header = reader;
        if (!header.readU16(record.ptpCode) || !header.readU16(record.dataType) || !header.readU8(record.getSet)) {
            return DzErrorCode::Adaptor_InvalidProperty;
        }
        std::uint8_t cameraEnable = 0;
        DzError result = ParsePropertyBuffer(record.dataType, reader, cameraEnable, record.current, record.currentString);
        if (result != DzErrorCode::None) return result;

        if (ptpLogTracesProperty(log_, record.ptpCode)) {
            log(kPTPLogProperties, "DeviceProp: code = %lx, isEnable = %x, currentValue = %llx",
                static_cast<unsigned long>(record.ptpCode), static_cast<unsigned>(cameraEnable),
                static_cast<unsigned long long>(record.current));
        }
        // A get-only record (getSet 0) that the camera marks 1 becomes 2; otherwise the camera's
        // value stays: (0,1) gives 2, (1,1) gives 1, (0,0) gives 0.
        record.enable = (record.getSet == 0 && cameraEnable == 1) ? 2 : cameraEnable;
        // form is a snapshot of the reader after ParsePropertyBuffer; the decoders read the form
        // from their own copies of it.
        record.form = reader;

        if (record.ptpCode == kPropertyFtpSeen) {
            d02aSeen_ = true;
        } else if (record.ptpCode == kPropertyD278) {
            // Only the first 0xD278 string record is taken; the text stops at the first zero unit
            // and keeps the low byte of each unit.
            if (!hasD278Text_ && record.dataType == kPTPTypeString) {
                d278Text_.clear();
                for (std::uint16_t unit : record.currentString) {
                    if (unit == 0) break;
                    d278Text_.push_back(static_cast<char>(unit & 0xFF));
                }
                hasD278Text_ = true;
            }
        } else if (!isSkippedPTPPropertyCode(record.ptpCode)) {
            // Skipped codes are ruled out before the decoder lookup; a code without a decoder row
            // goes to ParseDevicePropertyCommon.
            const PTPDecoderRow* row = findPTPDecoderRow(record.ptpCode);
            result = row ? ParseSpecificProperty(*row, *out, record, liveView)
                         : ParseDevicePropertyCommon(record.ptpCode, record.dataType, *out, record, false);
            if (result != DzErrorCode::None) return result;
        }

        // A string record has one more PTP string before its form, which is passed over here.
        if (record.dataType == kPTPTypeString && !reader.skipPTPString()) return DzErrorCode::Adaptor_InvalidProperty;
        result = ParseFormBuffer(record.dataType, reader);
        if (result != DzErrorCode::None) return result;
    }

    // The shutter buttons exist only when the session made them (never in
    // contents-transfer mode).
    auto s1 = std::make_shared<DzDeviceProperty>();
    auto s2 = std::make_shared<DzDeviceProperty>();
    // Both shutter buttons are added or neither: if either is unavailable, nothing is added.
    if (aux_.GetS1(s1) == DzErrorCode::None && aux_.GetS2(s2) == DzErrorCode::None) {
        out->push_back(std::move(s1));
        out->push_back(std::move(s2));
    }
    return DzErrorCode::None;
}

DzError PTPProxy::ParsePropertyBuffer(std::uint32_t, PTPDataReader&, std::uint8_t&, std::uint64_t&,
                                      std::vector<std::uint16_t>&) {
    return DzErrorCode::Generic_Notimpl;
}

DzError PTPProxy::ParseFormBuffer(std::uint32_t, PTPDataReader&) { return DzErrorCode::Generic_Notimpl; }

DzError PTPProxy::ParseSpecificProperty(const PTPDecoderRow&, PTPPropertyList&, const PTPPropertyRecord&,
                                        PTPLiveViewPropertyList*) {
    return DzErrorCode::Generic_Notimpl;
}

DzError PTPProxy::ParseDevicePropertyCommon(std::uint32_t, std::uint32_t, PTPPropertyList&, const PTPPropertyRecord&,
                                            bool) {
    return DzErrorCode::Generic_Notimpl;
}

DzError PTPProxy::ParseNotimpl() { return DzErrorCode::Generic_Notimpl; }

DzError PTPProxy::ParsePropertyRange(std::uint32_t sdkCode, PTPPropertyList& out, const PTPPropertyRecord& record) {
    const PTPValueType type = calcDataTypeSize(record.dataType);
    PTPDataReader form = record.form;
    const std::size_t bytes = 3 * std::size_t{type.size};
    // skip(1) passes the form flag; minimum, maximum and step follow, type.size bytes each, so a
    // UINT16 range copies 6 bytes as sent. A non-numeric type has size 0 and copies nothing.
    if (!form.skip(1) || !form.canRead(bytes)) return DzErrorCode::Adaptor_InvalidProperty;
    auto property = std::make_shared<DzDeviceProperty>();
    property->SetCode(sdkCode);
    property->SetValueType(type.sdkType | DzDataType_RangeBit);
    property->SetPropertyEnableFlag(ParseEnableFlag(record.enable));
    property->SetCurrentValue(record.current);
    property->Alloc(static_cast<std::uint32_t>(bytes), 0, 0);
    std::memcpy(property->GetValues(), form.current(), bytes);
    out.push_back(std::move(property));
    return DzErrorCode::None;
}

DzError PTPProxy::ParsePropertyEnum(std::uint32_t sdkCode, PTPPropertyList& out, const PTPPropertyRecord& record) {
    const PTPValueType type = calcDataTypeSize(record.dataType);
    PTPDataReader form = record.form;
    std::uint16_t offered = 0;
    std::uint16_t settable = 0;
    // After the flag come a u16 count and its values twice, first the offered list and then the
    // settable one. With UINT8, 3 offered and 2 settable, the property gets 3 and 2 bytes.
    if (!form.skip(1) || !form.readU16(offered)) return DzErrorCode::Adaptor_InvalidProperty;
    const std::uint8_t* offeredValues = form.current();
    const std::size_t offeredBytes = std::size_t{offered} * type.size;
    if (!form.skip(offeredBytes) || !form.readU16(settable)) return DzErrorCode::Adaptor_InvalidProperty;
    const std::uint8_t* settableValues = form.current();
    const std::size_t settableBytes = std::size_t{settable} * type.size;
    if (!form.canRead(settableBytes)) return DzErrorCode::Adaptor_InvalidProperty;

    auto property = std::make_shared<DzDeviceProperty>();
    property->SetCode(sdkCode);
    property->SetValueType(type.sdkType | DzDataType_ArrayBit);
    property->SetPropertyEnableFlag(ParseEnableFlag(record.enable));
    property->SetCurrentValue(record.current);
    // The settable values are the property's second buffer.
    property->Alloc(static_cast<std::uint32_t>(offeredBytes), static_cast<std::uint32_t>(settableBytes), 0);
    if (offeredBytes) std::memcpy(property->GetValues(), offeredValues, offeredBytes);
    if (settableBytes) std::memcpy(property->GetDisplayValues(), settableValues, settableBytes);
    out.push_back(std::move(property));
    return DzErrorCode::None;
}

DzError PTPProxy::ParsePropertyStr(std::uint32_t sdkCode, PTPPropertyList& out, const PTPPropertyRecord& record) {
    auto property = std::make_shared<DzDeviceProperty>();
    property->SetCode(sdkCode);
    property->SetValueType(DzDataType_STR);
    property->SetPropertyEnableFlag(ParseEnableFlag(record.enable));
    property->SetCurrentValue(record.current);
    std::vector<std::uint16_t> text;
    text.reserve(record.currentString.size() + 1);
    // The buffer leads with the unit count: units {u0, u1, u2} become {3, u0, u1, u2}.
    text.push_back(static_cast<std::uint16_t>(record.currentString.size()));
    text.insert(text.end(), record.currentString.begin(), record.currentString.end());
    property->SetCurrentStr(text.data());
    out.push_back(std::move(property));
    return DzErrorCode::None;
}

std::int16_t PTPProxy::ParseEnableFlag(std::uint8_t state) {
    // 0 to 2 pass through as they are; 3 and above become NotSupported.
    return state < 3 ? static_cast<std::int16_t>(state) : static_cast<std::int16_t>(DzPropertyEnableFlag_NotSupported);
}

std::int16_t PTPProxy::ParseEnableFlagNoDispOnly(std::uint8_t state) {
    if (state >= 3) return DzPropertyEnableFlag_NotSupported;
    // 1 gives ReadWrite; 0 and 2 both give DisplayOnly.
    return state == 1 ? DzPropertyEnableFlag_ReadWrite : DzPropertyEnableFlag_DisplayOnly;
}

std::int16_t PTPProxy::ParseEnableFlagForceTrue(std::uint8_t state) {
    if (state >= 3) return DzPropertyEnableFlag_NotSupported;
    // 0 gives Disabled; 1 and 2 both give ReadWrite.
    return state == 0 ? DzPropertyEnableFlag_Disabled : DzPropertyEnableFlag_ReadWrite;
}

void PTPProxy::ReleaseDeviceProperties(PTPPropertyList*, PTPLiveViewPropertyList*) {}

// --- The local property list -------------------------------------------------------

void PTPProxy::UpdateLocalDevPropList(const DzDeviceProperty* property) {
    if (!property) return;
    XpSingleLock lock(&propertyLock_);
    // Matched by code: an existing entry is overwritten by copy, otherwise a copy is appended, so
    // this function keeps one entry per code.
    for (auto& entry : localProperties_) {
        if (entry->GetCode() == property->GetCode()) {
            *entry = *property;
            return;
        }
    }
    localProperties_.push_back(std::make_shared<DzDeviceProperty>(*property));
}

bool PTPProxy::GetPropertiesCurrentValue_Temporary(DzDevicePropertyCode code, std::uint64_t* value) {
    XpSingleLock lock(&propertyLock_);
    for (const auto& entry : localProperties_) {
        if (entry->GetCode() != static_cast<std::uint32_t>(code)) continue;
        // Returns false both when the code is absent and when the entry has no readable current
        // value; value may be null to test only.
        if (!entry->IsGetEnableCurrentValue()) return false;
        if (value) *value = entry->GetCurrentValue();
        return true;
    }
    return false;
}

bool PTPProxy::GetPropertiesSetValues(DzDevicePropertyCode code, void* buffer, std::uint32_t size) {
    XpSingleLock lock(&propertyLock_);
    for (const auto& entry : localProperties_) {
        if (entry->GetCode() != static_cast<std::uint32_t>(code)) continue;
        // Copies at most size bytes of the settable values; returns true even when nothing was
        // copied because buffer is null or either size is 0.
        const std::uint32_t bytes = std::min(size, entry->GetDisplayValueSize());
        if (buffer && bytes) std::memcpy(buffer, entry->GetDisplayValues(), bytes);
        return true;
    }
    return false;
}
