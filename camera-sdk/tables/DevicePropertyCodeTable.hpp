#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "camera-sdk/tables/DzCodeTypes.hpp"

// The pairing of the camera's PTP device-property codes with the SDK's
// property codes (DzDevicePropertyCode), one to one: no PTP code and no SDK
// code occurs twice. The SDK core turns camera properties into SDK
// properties with it and back; our network plug-in and simulated camera use
// the same table, so all three speak the same codes.
//
// The 810 rows fall into seven runs of SDK codes:
//   0x100-0x1FF (252 rows), 0x200-0x2FF (247), 0x300-0x3FF (83),
//   0x500-0x5FF (11), 0x600-0x6FF (3), 0x700-0x7FF (201), 0xF00-0xFFF (13).
// PTP codes: 8 standard PTP properties (0x5005-0x5013), 594 vendor codes
// 0xDxxx, 205 vendor codes 0xExxx and 3 vendor codes 0xFxxx.
//
// Fixed pairs the whole system relies on (SDK code <- PTP code):
//   0x701 SnapshotInfo <- 0xD215      0x702 BatteryRemain <- 0xD218
//   0x703 BatteryLevel <- 0xD20E      0x751 SoftwareVersion <- 0xD040
//   0x11F NearFar <- 0xD2D1 (a control code), and the standard properties
//   0x100 <- 0x5007, 0x101 <- 0x5010, 0x105 <- 0x500E, 0x108 <- 0x5005,
//   0x109 <- 0x500A, 0x10A <- 0x500B, 0x10B <- 0x500C, 0x10E <- 0x5013.
//
// Our own assignment of the other codes, chosen once:
//   - A property that a camera sets by pressing a control code pairs with
//     that control code (e.g. 0x233 CameraButtonFunction <- 0xD309,
//     0x303 ZoomOperationWithInt16 <- 0xF003).
//   - A property that the core decodes from a PTP property of its own pairs
//     with that PTP code (e.g. 0x79C SecondBatteryLevel <- 0xD12E).
//   - Every other property, in ascending SDK code, takes the next free vendor
//     code from 0xD000 up, and once the 594 0xDxxx codes are used, from 0xE000
//     up. Codes the core treats specially (skipped, off-road decoders,
//     control codes, object properties) are never handed out.
//   - Left without a PTP code: the buttons 0x0-0x5, 0x500, 0x504 and 0x50D;
//     0x725-0x728, which the SDK session keeps itself (ContentsTransferStatus
//     0x726 among them); the placeholder properties named reserved<N> that
//     nothing backs (0x11C, 0x122, 0x123, 0x1E7, 0x221-0x224, 0x227-0x22A,
//     0x2C7, 0x71D, 0x772, 0x775, 0x77D-0x780, 0x782, 0x784, 0x785); and the
//     newest status properties 0x7D8-0x7E0.
//   - 0x7CE, 0x601-0x603 and 0xF01-0xF0D pair with camera properties that
//     carry no symbolic name.
//
// Bounds: two numbers per row, read only when a property is set. Status rows
// (0x500 up) carry (4, 4); of the setting rows below 0x400, the 294 lowest
// codes (0x100-0x231) carry (0, 0x20) and the others (2, 2).
namespace DZSDK {

struct DevicePropertyCodeRow {
  std::uint32_t ptpCode;
  std::uint32_t sdkCode;
  std::uint64_t firstBound;
  std::uint64_t secondBound;
};
static_assert(sizeof(DevicePropertyCodeRow) == 24);

inline constexpr std::size_t kDevicePropertyCodeRowCount = 810;
extern const std::array<DevicePropertyCodeRow, kDevicePropertyCodeRowCount> tblDevicePropertyCodeList;

// The PTP code of an SDK property. Without a row: false, ptp untouched.
bool ConvertDevicePropertyCode(DzDevicePropertyCode sdk, unsigned& ptp) noexcept;

// The SDK property of a PTP code. Without a row: false, sdk untouched.
bool ConvertDevicePropertyCode(unsigned ptp, DzDevicePropertyCode& sdk) noexcept;

// The two bounds of an SDK property. Without a row: false, both untouched.
bool GetDPMinMaxVal(std::uint32_t sdk, std::uint64_t& first, std::uint64_t& second) noexcept;

}  // namespace DZSDK
