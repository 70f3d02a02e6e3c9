#include "camera-sdk/core/proxy/PTPSetterTable.hpp"

#include <array>

namespace {

using K = PTPSetterKind;

constexpr std::uint32_t kUInt8 = 0x0001, kUInt16 = 0x0002, kInt16 = 0x1002;

// The properties whose decoders are driven by a control code of the camera
// are set through that control code; the shooting and transfer settings that
// have no row in the property code table are set under the PTP code their
// decoder reads.
constexpr std::array kSetters = {
    PTPSetterRow{0x002, "SetAEL", K::button, 0xD2C3, kUInt16},
    PTPSetterRow{0x003, "SetFEL", K::button, 0xD2C9, kUInt16},
    PTPSetterRow{0x005, "SetAWBL", K::button, 0xD2D9, kUInt16},
    PTPSetterRow{0x11F, "SetNearFar", K::controlValue, 0xD2D1, kInt16},
    PTPSetterRow{0x120, "SetAFMF_Hold", K::afmfHold, 0xD2D2, kUInt16},
    PTPSetterRow{0x134, "SetSaveZoomAndFocusPosition", K::controlValue, 0xD2E9, kUInt8},
    PTPSetterRow{0x135, "SetLoadZoomAndFocusPosition", K::controlValue, 0xD2EA, kUInt8},
    PTPSetterRow{0x501, "SetPixelShiftShootingMode", K::enumeration, 0xD239, kUInt8},
    PTPSetterRow{0x502, "SetPixelShiftShootingNumber", K::enumeration, 0xD23A, kUInt16},
    PTPSetterRow{0x503, "SetPixelShiftShootingInterval", K::enumeration, 0xD23B, kUInt16},
    PTPSetterRow{0x505, "SetInterval_Rec_Mode", K::enumeration, 0xD24F, kUInt16},
    PTPSetterRow{0x506, "SetSTILL_IMAGE_TRANS_SIZE", K::enumeration, 0xD268, kUInt16},
    PTPSetterRow{0x507, "SetRAW_J_PC_SAVE_IMAGE", K::enumeration, 0xD269, kUInt16},
    PTPSetterRow{0x508, "SetLIVEVIEW_IMAGE_QUALITY", K::enumeration, 0xD26A, kUInt16},
    PTPSetterRow{0x509, "SetCUSTOM_WB_CAPTURE_STANBY_OPERATION", K::controlValue, 0xD2DF, kUInt16},
    PTPSetterRow{0x50A, "SetCUSTOM_WB_CAPTURE_STANBY_CANCEL", K::controlValue, 0xD2E0, kUInt16},
    PTPSetterRow{0x71B, "SetCUSTOM_WB_CAPTURE_FRAME_SIZE", K::range, 0xD26C, 0x0003},
};

}  // namespace

const PTPSetterRow* findPTPSetterRow(std::uint32_t sdkCode) {
    for (const auto& row : kSetters) {
        if (row.sdkCode == sdkCode) return &row;
    }
    return nullptr;
}
