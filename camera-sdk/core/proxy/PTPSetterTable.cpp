#include "camera-sdk/core/proxy/PTPSetterTable.hpp"
#include "camera-sdk/core/proxy/PTPPropertyTypes.hpp"

#include <array>

namespace {

using SetBy = PTPSetterKind;
using namespace sdk_value_type;

// The properties whose decoders are driven by a control code of the camera
// are set through that control code; the shooting and transfer settings that
// have no row in the property code table are set under the PTP code their
// decoder reads.
constexpr std::array kSetters = {
    PTPSetterRow{0x002, "SetAEL", SetBy::button, 0xD2C3, kUInt16},
    PTPSetterRow{0x003, "SetFEL", SetBy::button, 0xD2C9, kUInt16},
    PTPSetterRow{0x005, "SetAWBL", SetBy::button, 0xD2D9, kUInt16},
    PTPSetterRow{0x11F, "SetNearFar", SetBy::controlValue, 0xD2D1, kInt16},
    PTPSetterRow{0x120, "SetAFMF_Hold", SetBy::afmfHold, 0xD2D2, kUInt16},
    PTPSetterRow{0x134, "SetSaveZoomAndFocusPosition", SetBy::controlValue, 0xD2E9, kUInt8},
    PTPSetterRow{0x135, "SetLoadZoomAndFocusPosition", SetBy::controlValue, 0xD2EA, kUInt8},
    PTPSetterRow{0x501, "SetPixelShiftShootingMode", SetBy::enumeration, 0xD239, kUInt8},
    PTPSetterRow{0x502, "SetPixelShiftShootingNumber", SetBy::enumeration, 0xD23A, kUInt16},
    PTPSetterRow{0x503, "SetPixelShiftShootingInterval", SetBy::enumeration, 0xD23B, kUInt16},
    PTPSetterRow{0x505, "SetInterval_Rec_Mode", SetBy::enumeration, 0xD24F, kUInt16},
    PTPSetterRow{0x506, "SetSTILL_IMAGE_TRANS_SIZE", SetBy::enumeration, 0xD268, kUInt16},
    PTPSetterRow{0x507, "SetRAW_J_PC_SAVE_IMAGE", SetBy::enumeration, 0xD269, kUInt16},
    PTPSetterRow{0x508, "SetLIVEVIEW_IMAGE_QUALITY", SetBy::enumeration, 0xD26A, kUInt16},
    PTPSetterRow{0x509, "SetCUSTOM_WB_CAPTURE_STANBY_OPERATION", SetBy::controlValue, 0xD2DF, kUInt16},
    PTPSetterRow{0x50A, "SetCUSTOM_WB_CAPTURE_STANBY_CANCEL", SetBy::controlValue, 0xD2E0, kUInt16},
    PTPSetterRow{0x71B, "SetCUSTOM_WB_CAPTURE_FRAME_SIZE", SetBy::range, 0xD26C, 0x0003},
};

}  // namespace

const PTPSetterRow* findPTPSetterRow(std::uint32_t sdkCode) {
    for (const auto& row : kSetters) {
        if (row.sdkCode == sdkCode) return &row;
    }
    return nullptr;
}
