/*
 * Two constant tables steer the property walk. kDecoders gives a PTP property code its decoder
 * kind, SDK property code, SDK value type, enable rule and extension code. kSkipped lists
 * inclusive code runs whose records add no property. findPTPDecoderRow and
 * isSkippedPTPPropertyCode are linear searches, and a code found in neither goes to the generic
 * decoder. The caller asks isSkippedPTPPropertyCode first, so a code placed in both tables would
 * be skipped.
 */
#include "camera-sdk/core/proxy/PTPDecoderTable.hpp"
#include "camera-sdk/core/proxy/PTPPropertyTypes.hpp"

#include <array>

namespace {

using K = PTPDecoderKind;
using E = PTPEnableRule;

using namespace sdk_value_type;
// The enumeration bit ORed into a base SDK value type, as en() stores it; the bit lies outside the
// 0x100F mask that sdkValueSize applies, so it does not change the byte size it reports.
constexpr std::uint32_t enumOf(std::uint32_t base) { return base | 0x2000; }
// The range bit, as rg() stores it; like the enumeration bit it lies outside the 0x100F mask.
constexpr std::uint32_t rangeOf(std::uint32_t base) { return base | 0x4000; }

// An enumeration row. The rule defaults to plain and the extension code to 0, which only the
// IfListed rules look at. Example: en(0x5005, "ParseWhiteBalance", 0x108, kUInt16) gives kind
// enumeration, SDK code 0x108 and type kUInt16 | 0x2000.
constexpr PTPDecoderRow en(std::uint16_t ptp, const char* name, std::uint32_t sdk, std::uint32_t base,
                           E rule = E::plain, std::uint16_t ext = 0) {
    return {ptp, name, K::enumeration, sdk, enumOf(base), rule, ext};
}
// A range row; rg(0xD18F, "ParseSLOTx_REMAIN_TIME", 0x783, kUInt32) gives kind range and type
// kUInt32 | 0x4000.
constexpr PTPDecoderRow rg(std::uint16_t ptp, const char* name, std::uint32_t sdk, std::uint32_t base,
                           E rule = E::plain, std::uint16_t ext = 0) {
    return {ptp, name, K::range, sdk, rangeOf(base), rule, ext};
}
// Kind and type pass through unchanged, so the special decoders and the rows without a property
// (SDK code 0, type 0) give them explicitly, e.g. rangeOf(kInt8) for the focus speed range.
constexpr PTPDecoderRow sp(std::uint16_t ptp, const char* name, K kind, std::uint32_t sdk,
                           std::uint32_t type, E rule = E::plain, std::uint16_t ext = 0) {
    return {ptp, name, kind, sdk, type, rule, ext};
}

// Lookup goes by PTP code, so one decoder name may serve several codes with their own SDK codes:
// ParseRAW_FILETYPE serves 0xD149, 0xD288 to 0xD28A and 0xE0DD, and ParseBATTERYLEVEL serves three
// battery codes. A button row ties in with the command table: 0xD217 adds SDK property 0x2 and
// names extension code 0xD2C3, the control code whose button row in that table carries property
// 0x2.
constexpr std::array kDecoders = {
    sp(0x5004, "ParseCompressionSetting", K::notImplemented, 0, 0),
    en(0x5005, "ParseWhiteBalance", 0x108, kUInt16),
    en(0x500A, "ParseFocusMode", 0x109, kUInt16),
    en(0x500B, "ParseExposureMeteringMode", 0x10A, kUInt16),
    en(0x500C, "ParseFlashMode", 0x10B, kUInt16),
    sp(0x500E, "ParseExposureProgramMode", K::exposureProgramMode, 0x105, enumOf(kUInt32)),
    en(0x5013, "ParseStillCaptureMode", 0x10E, kUInt32),
    sp(0xD008, "ParseFocusSpeedRange", K::focusSpeedRange, 0x732, rangeOf(kInt8)),
    en(0xD027, "ParseProxyFileFormatMovie", 0x1CF, kUInt16),
    sp(0xD031, "ParseMediaSLOTxProfileUrl", K::noProperty, 0, 0),
    sp(0xD032, "ParseMediaSLOTxProfileUrl", K::noProperty, 0, 0),
    en(0xD035, "ParseMediaSLOTxPlayer", 0x735, kUInt8),
    en(0xD036, "ParseMediaSLOTxPlayer", 0x736, kUInt8),
    en(0xD043, "ParseRecSettingResetEnableStatus", 0x72D, kUInt8),
    sp(0xD059, "ParseBaseLookImportCommandVersion", K::baseLookImportCommandVersion, 0, 0),
    en(0xD0AB, "ParseFocusBracketShootingStatus", 0x758, kUInt8),
    sp(0xD12D, "ParseBATTERY_REMAIN", K::batteryRemain, 0x79B, rangeOf(kInt16)),
    sp(0xD12E, "ParseBATTERYLEVEL", K::batteryLevel, 0x79C, rangeOf(kUInt32)),
    en(0xD149, "ParseRAW_FILETYPE", 0x333, kUInt16),
    en(0xD18E, "ParseSLOTx_STATUS", 0x781, kUInt16),
    rg(0xD18F, "ParseSLOTx_REMAIN_TIME", 0x783, kUInt32),
    sp(0xD191, "ParseMediaSLOTxProfileUrl", K::noProperty, 0, 0),
    en(0xD201, "ParseDRO", 0x10F, kUInt16),
    en(0xD203, "ParseIMAGESIZE", 0x110, kUInt16),
    rg(0xD204, "ParseTotalBatteryRemain", 0x79D, kUInt16),
    sp(0xD205, "ParseBATTERYLEVEL", K::batteryLevel, 0x79E, rangeOf(kUInt32)),
    sp(0xD207, "ParseOSDImageMode", K::commonFromTable, 0, 0),
    en(0xD208, "ParseCameraButtonFunctionCapability", 0x233, kUInt32, E::forceTrueIfListed, 0xD309),
    en(0xD209, "ParseCameraButtonFunctionMultiCapability", 0x234, kUInt32, E::forceTrueIfListed, 0xD30A),
    en(0xD20A, "ParseCameraDialFunctionCapability", 0x235, kUInt32, E::forceTrueIfListed, 0xD30B),
    en(0xD20B, "ParseCameraLeverFunctionCapability", 0x28D, kUInt32, E::forceTrueIfListed, 0xD30C),
    en(0xD20D, "ParseSHUTTERSPEED", 0x103, kUInt32),
    sp(0xD20E, "ParseBATTERYLEVEL", K::batteryLevel, 0x703, rangeOf(kUInt32)),
    en(0xD211, "ParseASPECTRATIO", 0x111, kUInt16),
    en(0xD213, "ParseFocusIndicator", 0x707, kUInt32),
    sp(0xD214, "ParseESTIMATE_PICTURE_SIZE", K::plainValue, 0x704, kUInt32),
    sp(0xD215, "ParseSNAPSHOT_INFO", K::snapshotInfo, 0x701, rangeOf(kUInt16)),
    sp(0xD217, "ParseAEL_DISPLAY", K::button, 0x2, enumOf(kUInt16), E::forceTrueIfListed, 0xD2C3),
    sp(0xD218, "ParseBATTERY_REMAIN", K::batteryRemain, 0x702, rangeOf(kInt16)),
    en(0xD219, "ParseAPS_C", 0x114, kUInt16),
    en(0xD21B, "ParsePICTURE_EFFECT", 0x112, kUInt32),
    rg(0xD21D, "ParseRECORDING_INFO", 0x705, kUInt16),
    sp(0xD21F, "ParseFEL_DISPLAY", K::button, 0x3, enumOf(kUInt16), E::forceTrueIfListed, 0xD2C9),
    en(0xD221, "ParseLiveViewStatus", 0x706, kUInt16),
    en(0xD222, "ParseSTILL_IMAGE_SAVE_DEST", 0x119, kUInt16),
    sp(0xD223, "ParseDATETIME_SETTING", K::dateTimeSetting, 0x11E, kUInt64),
    en(0xD22C, "ParseFocus_Area", 0x113, kUInt16),
    en(0xD231, "ParseLV_Display_Effect", 0x118, kUInt16),
    rg(0xD235, "ParseNearFar", 0x11F, kInt16, E::forceTrueIfListed, 0xD2D1),
    en(0xD236, "ParseAFMF_Hold", 0x120, kUInt16, E::forceTrueIfListed, 0xD2D2),
    en(0xD238, "ParseCancelPixelShiftShootingStatue", 0x504, kUInt8),
    en(0xD239, "ParsePixelShiftShootingMode", 0x501, kUInt8, E::noDisplayOnlyIfListed, 0xD2D4),
    en(0xD23A, "ParsePixelShiftShootingNumber", 0x502, kUInt16),
    en(0xD23B, "ParsePixelShiftShootingInterval", 0x503, kUInt16),
    en(0xD23C, "ParsePixelShiftShootingStatus", 0x716, kUInt8),
    en(0xD23D, "ParseProgressPixelShiftShooting", 0x717, kUInt16),
    en(0xD241, "ParseFileFormat_Movie", 0x127, kUInt16),
    en(0xD248, "ParseSLOTx_STATUS", 0x708, kUInt16),
    rg(0xD249, "ParseSLOTx_REMAIN_NUM", 0x709, kUInt32),
    rg(0xD24A, "ParseSLOTx_REMAIN_TIME", 0x70A, kUInt32),
    sp(0xD24E, "ParseAWBL", K::button, 0x5, enumOf(kUInt16), E::forceTrueIfListed, 0xD2D9),
    en(0xD24F, "ParseInterval_Rec_Mode", 0x505, kUInt16, E::noDisplayOnly),
    en(0xD250, "ParseInterval_Rec_Status", 0x718, kUInt16),
    en(0xD252, "ParseIMAGE_QUALITY", 0x107, kUInt16),
    en(0xD253, "ParseFILE_FORMAT_STILL", 0x106, kUInt16),
    sp(0xD254, "ParseFOCUS_MAGNIFIER_SETTING", K::focusMagnifier, 0x11D, enumOf(kUInt64)),
    en(0xD256, "ParseSLOTx_STATUS", 0x70D, kUInt16),
    rg(0xD257, "ParseSLOTx_REMAIN_NUM", 0x70F, kUInt32),
    rg(0xD258, "ParseSLOTx_REMAIN_TIME", 0x710, kUInt32),
    en(0xD25A, "ParsePOS_KEY_SETTING", 0x11A, kUInt16),
    en(0xD25B, "ParseZoomOperationEnable", 0x71E, kUInt8),
    sp(0xD25D, "ParseZoomBarInformation", K::plainValue, 0x71F, kUInt32),
    sp(0xD25E, "ParseZoomSpeedRange", K::zoomSpeedRange, 0x724, rangeOf(kInt8)),
    en(0xD262, "ParseWIRELESS_FLASH", 0x10C, kUInt16),
    en(0xD263, "ParseRED_EYE_REDUCATION", 0x10D, kUInt16),
    sp(0xD264, "ParseREMOTE_CTRL_RESTRICTION", K::remoteControlRestriction, 0xF06, enumOf(kUInt8)),
    sp(0xD267, "ParseLIVEVIEW_AREA", K::liveViewArea, 0x715, rangeOf(kUInt32)),
    en(0xD268, "ParseSTILL_IMAGE_TRANS_SIZE", 0x506, kUInt16),
    en(0xD269, "ParseRAW_J_PC_SAVE_IMAGE", 0x507, kUInt16),
    en(0xD26A, "ParseLIVEVIEW_IMAGE_QUALITY", 0x508, kUInt16),
    sp(0xD26B, "ParseCUSTOM_WB_CAPTUREABLE_AREA", K::customWBCaptureableArea, 0x71A, rangeOf(kUInt32)),
    rg(0xD26C, "ParseCUSTOM_WB_CAPTURE_FRAME_SIZE", 0x71B, kUInt32),
    en(0xD26D, "ParseCUSTOM_WB_CAPTURE_STANBY_OPERATION", 0x509, kUInt8, E::forceTrueIfListed, 0xD2DF),
    en(0xD26E, "ParseCUSTOM_WB_CAPTURE_STANBY_CANCEL", 0x50A, kUInt8, E::forceTrueIfListed, 0xD2E0),
    en(0xD270, "ParseCUSTOM_WB_EXECUTION_STATE", 0x719, kUInt16),
    en(0xD271, "ParseCameraSettingSaveOperation", 0x72A, kUInt8),
    en(0xD272, "ParseCameraSettingReadOperation", 0x72B, kUInt8),
    en(0xD279, "ParseSLOT_FormatEnableStatus", 0x70B, kUInt8),
    en(0xD27A, "ParseSLOT_FormatEnableStatus", 0x70E, kUInt8),
    rg(0xD27B, "ParseFormatProgress", 0x712, kUInt32),
    en(0xD27D, "ParseFTP_MediaSlot_TransferStatus", 0x70C, kUInt8),
    en(0xD27E, "ParseFTP_MediaSlot_TransferStatus", 0x711, kUInt8),
    en(0xD288, "ParseRAW_FILETYPE", 0x131, kUInt16),
    en(0xD289, "ParseRAW_FILETYPE", 0x132, kUInt16),
    en(0xD28A, "ParseRAW_FILETYPE", 0x133, kUInt16),
    en(0xD28B, "ParseFILE_FORMAT_STILL", 0x12B, kUInt16),
    en(0xD28C, "ParseFILE_FORMAT_STILL", 0x12C, kUInt16),
    en(0xD28D, "ParseIMAGE_QUALITY", 0x12D, kUInt16),
    en(0xD28E, "ParseIMAGE_QUALITY", 0x12E, kUInt16),
    en(0xD28F, "ParseIMAGESIZE", 0x12F, kUInt16),
    en(0xD290, "ParseIMAGESIZE", 0x130, kUInt16),
    en(0xD292, "ParseSLOT_FormatEnableStatus", 0x721, kUInt8),
    en(0xD293, "ParseSLOT_FormatEnableStatus", 0x722, kUInt8),
    en(0xD294, "ParseSLOT_FormatEnableStatus", 0x723, kUInt8),
    en(0xD297, "ParseSaveZoomAndFocusPosition", 0x134, kUInt8, E::forceTrueIfListed, 0xD2E9),
    en(0xD298, "ParseLoadZoomAndFocusPosition", 0x135, kUInt8, E::forceTrueIfListed, 0xD2EA),
    sp(0xE082, "ParseMovieTrimmingTransferSupportInformation", K::noProperty, 0, enumOf(kUInt64)),
    en(0xE099, "ParseMonitoringDeliveryID", 0x787, kInt8),
    sp(0xE09A, "ParseMonitoringCipherType", K::monitoringCipherType, 0, 0),
    sp(0xE09B, "ParseMonitoringCipherIV", K::monitoringCipherIV, 0, 0),
    sp(0xE09C, "ParseMonitoringCipherKey", K::monitoringCipherKey, 0, 0),
    rg(0xE0CB, "ParsePresetPTZFNumberOfSlots", 0x2D2, kUInt16, E::forceTrueIfListed, 0xF015),
    en(0xE0DD, "ParseRAW_FILETYPE", 0x336, kUInt16),
};

// An inclusive run of PTP codes; a single code has first equal to last.
struct CodeRun {
    std::uint16_t first;
    std::uint16_t last;
};

// Runs sit between decoded codes without covering them: 0x5006 is skipped while 0x5005 and 0x5007
// are not. 0x5007 is in no run and has no decoder row, so it goes to the generic decoder. Each run
// is tested on its own, so their order does not matter.
constexpr std::array kSkipped = {
    CodeRun{0x5001, 0x5003}, CodeRun{0x5006, 0x5006}, CodeRun{0x5008, 0x5009},
    CodeRun{0x500D, 0x500D}, CodeRun{0x5011, 0x5012}, CodeRun{0x5014, 0x501F},
    CodeRun{0xD212, 0xD212}, CodeRun{0xD21A, 0xD21A}, CodeRun{0xD224, 0xD224},
    CodeRun{0xD226, 0xD228}, CodeRun{0xD22B, 0xD22B}, CodeRun{0xD22D, 0xD230},
    CodeRun{0xD232, 0xD233}, CodeRun{0xD23E, 0xD23E}, CodeRun{0xD240, 0xD240},
    CodeRun{0xD243, 0xD247}, CodeRun{0xD24B, 0xD24D}, CodeRun{0xD259, 0xD259},
    CodeRun{0xD265, 0xD266}, CodeRun{0xD277, 0xD277}, CodeRun{0xD295, 0xD295},
};

}  // namespace

// Scans the table in order and returns the first row with the code, or null; the row points into
// the table's static storage.
const PTPDecoderRow* findPTPDecoderRow(std::uint16_t ptpCode) {
    for (const auto& row : kDecoders) {
        if (row.ptpCode == ptpCode) return &row;
    }
    return nullptr;
}

// Both bounds count: 0xD226 and 0xD228 are skipped like 0xD227, while 0xD225 and 0xD229 are not.
bool isSkippedPTPPropertyCode(std::uint16_t ptpCode) {
    for (const auto& run : kSkipped) {
        if (ptpCode >= run.first && ptpCode <= run.last) return true;
    }
    return false;
}
