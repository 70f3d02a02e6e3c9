#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "camera-sdk/core/proxy/PTPDataReader.hpp"
#include "camera-sdk/core/proxy/PTPProxyAux.hpp"
#include "camera-sdk/include/DZSDK/DzAdaptorPlugin.hpp"
#include "camera-sdk/include/DZSDK/DzDeviceProperty.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"
#include "camera-sdk/include/DZSDK/DzLiveViewProperty.hpp"
#include "camera-sdk/include/DZSDK/DzMtpContentsInfo.hpp"
#include "camera-sdk/include/DZSDK/DzMtpFolderInfo.hpp"
#include "camera-sdk/include/DZSDK/DzSDK.hpp"
#include "camera-sdk/include/DZSDK/DzTypes.hpp"
#include "camera-sdk/include/DZSDK/IDeviceConnection.hpp"
#include "camera-sdk/include/DZSDK/ImageDataBlock.hpp"
#include "camera-sdk/include/DZSDK/LjCoreSettings.hpp"
#include "camera-sdk/portability/XpCriticalSection.hpp"
#include "camera-sdk/tables/DzCodeTypes.hpp"

namespace DZSDK {
class LjLogUtil;
}


using PTPPropertyList = std::vector<std::shared_ptr<DZSDK::DzDeviceProperty>>;
using PTPLiveViewPropertyList = std::vector<std::shared_ptr<DZSDK::DzLiveViewProperty>>;
using PTPFolderInfoList = std::vector<std::shared_ptr<DZSDK::DzMtpFolderInfo>>;

// Where the proxy gets the operating system it describes to the camera.
using PTPOsInfoSource = DZSDK::DzOsInfo (*)();

// One (kind, SDK code) pair of an operation-results event. The kind is the
// SDK call the camera's result answers.
struct PTPOperationResultCode {
    static constexpr std::uint32_t kSetDeviceProperty = 2;
    static constexpr std::uint32_t kSendCommand = 3;
    static constexpr std::uint32_t kExecuteControlCode = 0x9207;

    std::uint32_t kind;
    std::uint32_t code;
    bool operator==(const PTPOperationResultCode&) const = default;
};

// One property record of the camera's property dataset, as the decoders see
// it: the header values and a cursor at the record's form flag (for a text
// record, at its current string).
struct PTPPropertyRecord {
    std::uint16_t ptpCode = 0;
    std::uint16_t dataType = 0;
    std::uint8_t getSet = 0;
    std::uint8_t enable = 0;       // the camera's state, adjusted for get-only records
    std::uint64_t current = 0;     // sign- or zero-extended by the data type
    std::vector<std::uint16_t> currentString;  // text records only
    PTPDataReader form;
};

struct PTPDecoderRow;

// One control code the session asks the proxy to run: an SDK control code
// (the camera's code, or one of the SDK's own Release and
// CancelContentsTransfer), the value, its SDK data type (0 means UInt16;
// DzDataType_STR sends text instead) and the text's UTF-16 units.
struct PTPControlCodeRequest {
    static constexpr std::uint32_t kRelease = 0x10001;
    static constexpr std::uint32_t kCancelContentsTransfer = 0x20002;

    std::uint32_t controlCode = 0;
    std::uint64_t value = 0;
    std::uint32_t dataType = 0;
    std::vector<std::uint16_t> text;
};

// The layer between an SDK device session and the adaptor plug-in's device
// connection: it packs each request of the session into the connection's
// call conventions and turns what the camera sends back into the SDK's value
// types. Everything the camera sends is outside input: every parser is
// bounded by the bytes received and by its buffer.
//
// PTPProxy is never created as a complete object; it holds the shared state
// and the operations PTPProxy3_0 does not replace. The proxy owns no thread;
// the session calls it from its own threads and serialises contents and
// command calls itself. The property lock guards only the local property
// list; the auxiliary state has locks of its own.
class PTPProxy {
public:
    enum FORM_FLAG_TYPE : std::uint8_t { FORM_FLAG_NONE = 0, FORM_FLAG_RANGE = 1, FORM_FLAG_ENUM = 2 };

    static constexpr std::uint32_t kPropertyBufferSize = 16384;
    static constexpr std::uint32_t kFolderListBufferSize = 1240512;
    static constexpr std::uint32_t kHandleBufferSize = 0x58000;
    static constexpr std::uint32_t kObjectPropValueBufferSize = 512;
    static constexpr std::size_t kRemoteSDKInfoSize = 38;

    virtual ~PTPProxy();
    PTPProxy(const PTPProxy&) = delete;
    PTPProxy& operator=(const PTPProxy&) = delete;

    // --- Connection ------------------------------------------------------
    virtual DZSDK::DzError DisConnect();
    virtual DZSDK::DzError DisConnect(bool notify);
    virtual DZSDK::DzError RefProxyVersion(std::uint32_t& version);
    virtual void SetEventHandler(void* context, DZSDK::DzEventHandler handler);
    virtual void SetCancelReceiveRetry();

    // --- Properties ------------------------------------------------------
    virtual DZSDK::DzError GetAllProperties(std::uint32_t kind, PTPPropertyList* out,
                                            PTPLiveViewPropertyList* liveView);
    virtual void ReleaseDeviceProperties(PTPPropertyList* out, PTPLiveViewPropertyList* liveView);

    // --- Property setting and commands -------------------------------------
    virtual DZSDK::DzError SetProperty(DZSDK::DzDeviceProperty* value, DZSDK::DzDeviceProperty* latest);
    virtual DZSDK::DzError SetPropertyDevice(std::uint32_t ptpCode, DZSDK::DzDataType type, std::uint64_t value);
    virtual DZSDK::DzError SetPropertyDeviceStr(std::uint32_t ptpCode, std::uint32_t length, std::uint8_t* value);
    // Runs one control code of the camera directly; the S1 and S2 buttons
    // it moved are appended to changed (when given).
    virtual DZSDK::DzError ExecuteControlCode(const PTPControlCodeRequest& request, PTPPropertyList* changed);
    virtual DZSDK::DzError SendCommand(std::uint32_t commandId, std::uint32_t parameter,
                                       DZSDK::DzDeviceProperty* check);
    virtual DZSDK::DzError SendCommandDevice(std::uint32_t controlCode, DZSDK::DzDataType type,
                                             std::uint64_t value);
    virtual DZSDK::DzError SendCommandDeviceStr(std::uint32_t controlCode, std::uint32_t length,
                                                std::uint8_t* value);

    // --- Captured images ---------------------------------------------------
    virtual DZSDK::DzError GetImageInfo(DZSDK::ImageInfo** info, std::uint32_t size);
    virtual DZSDK::DzError GetImage(DZSDK::ImageDataBlock* block, DZSDK::ImageInfo** info);
    virtual DZSDK::DzError GetPartialImage(DZSDK::ImageDataBlock* block);

    // --- Device information --------------------------------------------------
    virtual DZSDK::DzError RefDeviceInfo();
    virtual void ParseDeviceInfo(const std::uint8_t* data, std::int32_t length);
    virtual DZSDK::DzError RefExtDeviceInfo();
    virtual void ParseExtDeviceInfo(const std::uint8_t* data, std::int32_t length);
    // Copies the count byte and the 18 bytes of the body serial number.
    virtual void GetBodySerialNumber(std::uint8_t* buffer);
    // Copies the count byte and the 64 bytes of the model name when size is
    // at least 65; leaves a smaller buffer untouched.
    virtual void GetModelName(std::uint8_t* buffer, std::uint32_t size);
    // Turns an operation result (operation in the upper half, code in the
    // lower) into at most kMaxOperationResultCodes pairs; output must hold
    // that many.
    static constexpr std::uint32_t kMaxOperationResultCodes = 2;
    virtual bool ConvertPTPCodeToDZSDKCode(std::uint32_t packed, PTPOperationResultCode* output,
                                           std::uint32_t& count);
    // The SDK calls that send a camera control code: the commands and button
    // properties of the command table, else the control code itself when the
    // SDK executes it directly. At most kMaxOperationResultCodes pairs.
    virtual std::vector<PTPOperationResultCode> ConvertPTPSDIControlCodeToDZSDKCodes(std::uint16_t controlCode);
    virtual bool ConvertPTPDevicePropertyToDZSDKDevicePropertyCode(std::uint32_t ptpCode,
                                                                   std::uint32_t& sdkCode);

    virtual void GetCoreSettings(DZSDK::LjCoreSettings* settings, std::uint32_t mode);
    virtual DZSDK::DzError SetRemoteSDKInfo();

    virtual bool IsExistOperationCode(std::uint16_t code);
    virtual bool IsExistSDIExtDeviceCode(std::uint16_t code);

    virtual DZSDK::DzError CreateDevicePropertyS1();
    virtual DZSDK::DzError CreateDevicePropertyS2();

    virtual bool ConvertDZSDKCommandIdToPTPSDIControlCode(DZSDK::DzCommandId commandId, std::uint16_t& code);
    virtual std::uint32_t GetCheckEnableStatusForSendCommand(DZSDK::DzCommandId commandId);

    // --- Contents transfer -------------------------------------------------
    virtual DZSDK::DzError SetContentsTransferMode(std::uint32_t mode);
    virtual DZSDK::DzError GetDateFolderList(std::uint32_t storage, PTPFolderInfoList* folders);
    // On success *handles is a new[]-allocated array of *count handles that
    // the caller frees with delete[].
    virtual DZSDK::DzError GetContentsList(std::uint32_t storage, std::uint32_t folder, std::uint32_t** handles,
                                           std::uint32_t* count);
    virtual DZSDK::DzError GetContentsInfo(std::uint32_t handle, DZSDK::DzMtpContentsInfo* info, std::uint32_t option);
    virtual DZSDK::DzError PullContents(std::uint32_t handle, std::uint64_t offset, std::uint32_t size, void* buffer,
                                        std::uint32_t* received);
    virtual DZSDK::DzError GetThumbnailOrScreennail(std::uint32_t handle, std::uint16_t kind,
                                                    DZSDK::ImageDataBlock* block);

    virtual DZSDK::DzError SetVenderCodeVersion(std::int32_t version);

    virtual DZSDK::DzError DownloadData(std::uint32_t* params, std::uint32_t count, std::uint32_t size,
                                        void* buffer, std::uint64_t* length);
    virtual bool CanExecuteOperationCode(std::uint32_t operationCode);

    // --- Device property code table -----------------------------------------
    virtual bool ConvertDevicePropertyCode(DZSDK::DzDevicePropertyCode sdkCode, std::uint32_t& ptpCode);
    virtual bool ConvertDevicePropertyCode(std::uint32_t ptpCode, DZSDK::DzDevicePropertyCode& sdkCode);
    virtual bool GetDPMinMaxVal(std::uint32_t sdkCode, std::uint64_t& first, std::uint64_t& second);

    // --- Non-virtual operations the session uses -----------------------------
    void SetModelInfo(const char* record, std::int16_t value);
    bool GetForceEnableFlag();
    bool IsGetImageFile();
    void SetPartialFileTransferMode(bool enabled);
    DZSDK::DzError SendOneShotCommand();
    bool GetPropertiesCurrentValue_Temporary(DZSDK::DzDevicePropertyCode code, std::uint64_t* value);
    bool GetPropertiesSetValues(DZSDK::DzDevicePropertyCode code, void* buffer, std::uint32_t size);
    void UpdateLocalDevPropList(const DZSDK::DzDeviceProperty* property);

    void AddOperationCodeRestrictionInfo(std::uint16_t operationCode);
    void ClearOperationCodeRestrictionInfo();
    void AddControlCodeRestrictionInfo(std::uint16_t controlCode);
    void ClearControlCodeRestrictionInfo();

    // Information that only remote-shooting features read. The cameras of
    // this SDK offer none of it over this proxy: each answers
    // Generic_NotSupported and leaves its outputs alone, so a session creates
    // none of the properties that would show it.
    DZSDK::DzError DoGetOperationResultsSupported(std::vector<std::uint32_t>& table);
    DZSDK::DzError GetFTPSettingListDataVersion(std::uint16_t* version);
    DZSDK::DzError GetZoomAndFocusPresetDataVersion(std::uint16_t* version);
    DZSDK::DzError GetTimeZoneSetting(std::uint32_t kind, void* buffer, std::uint32_t* size);
    DZSDK::DzError GetDataVersionFromStreamSettingList(std::uint16_t* version);

    // The plug-in's connection; null after a successful DisConnect.
    DZSDK::IDeviceConnection* GetConnection() const { return connection_; }

    // The operating-system query (tests put a fixed one in).
    void SetOsInfoSource(PTPOsInfoSource source) { osInfoSource_ = source; }

protected:
    PTPProxy(DZSDK::AdaptorConnectFunc connectEntry, DZSDK::AdaptorReleaseConnectionFunc releaseEntry,
             DZSDK::IDeviceConnection* connection, DZSDK::LjLogUtil* log);

    // The property walk and its pieces.
    DZSDK::DzError ParseProperties(const std::uint8_t* dataset, std::size_t size, PTPPropertyList* out,
                                   PTPLiveViewPropertyList* liveView);
    virtual DZSDK::DzError ParsePropertyBuffer(std::uint32_t type, PTPDataReader& cursor, std::uint8_t& enable,
                                               std::uint64_t& current, std::vector<std::uint16_t>& text);
    virtual DZSDK::DzError ParseFormBuffer(std::uint32_t type, PTPDataReader& cursor);
    // Decodes one record whose code has a decoder of its own.
    virtual DZSDK::DzError ParseSpecificProperty(const PTPDecoderRow& row, PTPPropertyList& out,
                                                 const PTPPropertyRecord& record, PTPLiveViewPropertyList* liveView);
    virtual DZSDK::DzError ParseDevicePropertyCommon(std::uint32_t ptpCode, std::uint32_t type,
                                                     PTPPropertyList& out, const PTPPropertyRecord& record,
                                                     bool force);
    virtual DZSDK::DzError ParseNotimpl();

    DZSDK::DzError ParsePropertyRange(std::uint32_t sdkCode, PTPPropertyList& out, const PTPPropertyRecord& record);
    DZSDK::DzError ParsePropertyEnum(std::uint32_t sdkCode, PTPPropertyList& out, const PTPPropertyRecord& record);
    DZSDK::DzError ParsePropertyStr(std::uint32_t sdkCode, PTPPropertyList& out, const PTPPropertyRecord& record);

    static std::int16_t ParseEnableFlag(std::uint8_t state);
    static std::int16_t ParseEnableFlagNoDispOnly(std::uint8_t state);
    static std::int16_t ParseEnableFlagForceTrue(std::uint8_t state);

    void log(std::uint32_t kind, const char* format, ...) const __attribute__((format(printf, 3, 4)));

    std::uint32_t secondRequestParameter() const { return secondRequestParameter_; }

    DZSDK::IDeviceConnection* connection_;
    DZSDK::LjLogUtil* log_;
    std::vector<std::uint8_t> modelRecord_;
    std::int16_t modelValue_ = 0;
    std::uint32_t secondRequestParameter_ = 0;
    std::int32_t vendorCodeVersion_ = 0;
    std::uint8_t bodySerialNumber_[19] = {};
    std::uint8_t modelName_[65] = {};
    std::vector<std::uint16_t> supportedOperations_;
    std::vector<std::uint16_t> supportedExtensionCodes_;
    DZSDK::AdaptorConnectFunc connectEntry_;
    DZSDK::AdaptorReleaseConnectionFunc releaseEntry_;
    PTPProxyAux aux_;
    bool partialFileTransfer_ = false;
    XpCriticalSection propertyLock_;
    PTPPropertyList localProperties_;
    bool d02aSeen_ = false;
    std::set<std::uint16_t> operationRestrictions_;
    std::set<std::uint16_t> controlRestrictions_;
    std::string d278Text_;
    bool hasD278Text_ = false;
    std::uint32_t deliveryIdentifier_ = 0;
    bool deliveryIdentifierUpdate_ = false;
    PTPOsInfoSource osInfoSource_;
};
