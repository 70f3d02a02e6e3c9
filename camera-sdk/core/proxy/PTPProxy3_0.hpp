#pragma once

#include <cstdint>

#include "camera-sdk/core/proxy/PTPProxy.hpp"

struct PTPSetterRow;

// The proxy of every connection whose protocol version is 300 or more: the
// property decoders of the camera's vendor properties, the command checks
// and the connection end.
class PTPProxy3_0 : public PTPProxy {
public:
    PTPProxy3_0(DZSDK::AdaptorConnectFunc connectEntry, DZSDK::AdaptorReleaseConnectionFunc releaseEntry,
                DZSDK::IDeviceConnection* connection, DZSDK::LjLogUtil* log);
    ~PTPProxy3_0() override;

    DZSDK::DzError DisConnect() override;
    DZSDK::DzError DisConnect(bool notify) override;
    DZSDK::DzError RefProxyVersion(std::uint32_t& version) override;
    void ReleaseDeviceProperties(PTPPropertyList* out, PTPLiveViewPropertyList* liveView) override;
    DZSDK::DzError SetProperty(DZSDK::DzDeviceProperty* value, DZSDK::DzDeviceProperty* latest) override;
    DZSDK::DzError SendCommand(std::uint32_t commandId, std::uint32_t parameter,
                               DZSDK::DzDeviceProperty* check) override;
    DZSDK::DzError ExecuteControlCode(const PTPControlCodeRequest& request, PTPPropertyList* changed) override;
    DZSDK::DzError GetImageInfo(DZSDK::ImageInfo** info, std::uint32_t size) override;
    DZSDK::DzError GetImage(DZSDK::ImageDataBlock* block, DZSDK::ImageInfo** info) override;
    DZSDK::DzError GetPartialImage(DZSDK::ImageDataBlock* block) override;
    void GetCoreSettings(DZSDK::LjCoreSettings* settings, std::uint32_t mode) override;
    DZSDK::DzError SetVenderCodeVersion(std::int32_t version) override;
    bool CanExecuteOperationCode(std::uint32_t operationCode) override;

    // The generic setter of the properties without a setter of their own:
    // the value goes to the camera under the property's PTP code.
    virtual DZSDK::DzError SetDevicePropertyCommon(const DZSDK::DzDeviceProperty* value, std::uint64_t first,
                                                   std::uint64_t second);
    // The setters of a PTP property whose value must be one the camera lists
    // (its settable values, else the values it offers) or lie inside the
    // range it reports; a value outside is refused with Api_Insufficient.
    // Without a list or range from the camera the value is sent as it is.
    virtual DZSDK::DzError SetDevicePropertyCommonEnum(const DZSDK::DzDeviceProperty* value, std::uint32_t ptpCode,
                                                       DZSDK::DzDataType type);
    virtual DZSDK::DzError SetDevicePropertyCommonRange(const DZSDK::DzDeviceProperty* value,
                                                        std::uint32_t ptpCode, DZSDK::DzDataType type);

    // The live-view entry of the focus magnifier's frame: its data is the
    // 8-byte focus-magnifier setting.
    static constexpr std::uint32_t kLiveViewFocusMagnifierFrame = 290;

    // State only the decoders keep, for features outside contents transfer.
    bool FocusMagnifierFlag() const { return focusMagnifier_; }
    const std::uint32_t* CustomWBCaptureableArea() const { return customWBArea_; }
    const std::int32_t* ZoomSpeedRange() const { return zoomSpeedRange_; }
    const std::int8_t* FocusSpeedRange() const { return focusSpeedRange_; }

protected:
    DZSDK::DzError ParsePropertyBuffer(std::uint32_t type, PTPDataReader& cursor, std::uint8_t& enable,
                                       std::uint64_t& current, std::vector<std::uint16_t>& text) override;
    DZSDK::DzError ParseFormBuffer(std::uint32_t type, PTPDataReader& cursor) override;
    DZSDK::DzError ParseSpecificProperty(const PTPDecoderRow& row, PTPPropertyList& out,
                                         const PTPPropertyRecord& record, PTPLiveViewPropertyList* liveView) override;
    DZSDK::DzError ParseDevicePropertyCommon(std::uint32_t ptpCode, std::uint32_t type, PTPPropertyList& out,
                                             const PTPPropertyRecord& record, bool force) override;

    // The decoders whose behaviour goes beyond the table's common shape.
    virtual DZSDK::DzError ParseBATTERY_REMAIN(PTPPropertyList& out, const PTPPropertyRecord& record,
                                               std::uint32_t sdkCode);
    virtual DZSDK::DzError ParseBATTERYLEVEL(PTPPropertyList& out, const PTPPropertyRecord& record,
                                             std::uint32_t sdkCode);
    virtual DZSDK::DzError ParseREMOTE_CTRL_RESTRICTION(PTPPropertyList& out, const PTPPropertyRecord& record);
    virtual DZSDK::DzError ParseSNAPSHOT_INFO(PTPPropertyList& out, const PTPPropertyRecord& record);
    virtual DZSDK::DzError ParseExposureProgramMode(PTPPropertyList& out, const PTPPropertyRecord& record,
                                                    const PTPDecoderRow& row);

    // The setter of a property with a setter of its own.
    virtual DZSDK::DzError SetPropertyWithSetter(const PTPSetterRow& row, const DZSDK::DzDeviceProperty* value);

private:
    DZSDK::DzError sendControl(std::uint32_t controlCode, std::uint64_t value);
    std::int16_t enableFlagFor(const PTPDecoderRow& row, std::uint8_t state);
    DZSDK::DzError decodeEnumeration(const PTPDecoderRow& row, PTPPropertyList& out, const PTPPropertyRecord& record,
                                     std::shared_ptr<DZSDK::DzDeviceProperty>* added = nullptr);
    DZSDK::DzError decodeRange(const PTPDecoderRow& row, PTPPropertyList& out, const PTPPropertyRecord& record,
                               std::int16_t enableFlag, std::vector<std::uint64_t>* formValues = nullptr);
    DZSDK::DzError decodeButton(const PTPDecoderRow& row, PTPPropertyList& out, const PTPPropertyRecord& record);
    DZSDK::DzError decodeFocusMagnifier(const PTPDecoderRow& row, PTPPropertyList& out,
                                        const PTPPropertyRecord& record, PTPLiveViewPropertyList* liveView);

    bool focusMagnifier_ = false;
    std::uint32_t customWBArea_[3] = {0, 0, 0};
    std::int32_t zoomSpeedRange_[3] = {-1, 1, 1};
    std::int8_t focusSpeedRange_[2] = {-1, 1};
    std::uint64_t liveViewAreaSize_ = 0;
    std::int16_t baseLookImportEnable_ = DZSDK::DzPropertyEnableFlag_NotSupported;
};
