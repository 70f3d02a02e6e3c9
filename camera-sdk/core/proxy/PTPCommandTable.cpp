/*
 * Maps SDK command identifiers and shutter-button properties to vendor PTP control codes through
 * one constant table, searched linearly in either direction. Ordinary command rows come from
 * row(); the three button rows and the two extra commands are written out in full.
 * findPTPCommandRow serves the send path with the first row of an identifier.
 * findPTPCommandRowsByControlCode serves the reverse path, where one code can stand for several
 * rows, as 0xD2E2 does for commands 4 and 5.
 */
#include "camera-sdk/core/proxy/PTPCommandTable.hpp"

#include <array>

namespace {

constexpr std::uint16_t kCommand = 3;
constexpr std::uint16_t kExtraCommand = 2;
constexpr std::uint16_t kButton = 5;
// An empty optional: the check property may hold any value.
constexpr std::optional<std::uint8_t> kAny = std::nullopt;

// A command row with no button property; a check of 0 means no property is checked. Example:
// row(6, 0xD2E7, 0x723, 1) sends command 6 as 0xD2E7 and wants the low byte of property 0x723 to
// be 1.
constexpr PTPCommandRow row(std::uint16_t id, std::uint16_t code, std::uint32_t check = 0,
                            std::optional<std::uint8_t> required = kAny) {
    return {kCommand, code, id, 0, check, required};
}

// Commands 2 (CancelShooting) and 3 have no row: the proxy sends them itself.
constexpr std::array kRows = {
    PTPCommandRow{kButton, 0xD2C1, 0xFFF, 0x1, 0, kAny},  // S1, half press
    PTPCommandRow{kButton, 0xD2C3, 0xFFF, 0x2, 0, kAny},  // AEL
    PTPCommandRow{kButton, 0xD2C2, 0, 0x500, 0x500, kAny},  // Release, S2
    row(1, 0xD2C8),
    row(4, 0xD2E2),
    row(5, 0xD2E2),
    row(6, 0xD2E7, 0x723, 1),
    row(7, 0xD2E6),
    row(8, 0x0000, 0x727),
    row(9, 0xD2F3, 0x72D, 1),
    row(10, 0xD2EB, 0x72F),
    row(11, 0xF001, 0x753),
    row(12, 0xD2E5, 0x755, 1),
    row(13, 0xD300, 0x759, 1),
    row(14, 0xD302, 0x75A, 1),
    row(15, 0xD303, 0x75B, 1),
    row(16, 0xD304, 0x75C, 1),
    row(17, 0xD305, 0x75D, 1),
    row(18, 0xD306, 0x75E, 1),
    row(19, 0xD301),
    row(20, 0xF002),
    row(21, 0xD2F1, 0x769),
    row(22, 0xD2F6, 0x790, 2),
    row(23, 0xD30E, 0x795),
    row(24, 0xD30D, 0x797),
    row(25, 0xF00C),
    row(26, 0xD2FE),
    row(27, 0xD315),
    row(28, 0xD316),
    row(29, 0xD307, 0x7CE),
    row(30, 0xD2EE),
    row(31, 0xD2CD),
    row(32, 0xD2CE),
    row(33, 0xD2CF),
    row(34, 0xD2D0),
    row(35, 0xD2F7),
    row(36, 0xD2F8),
    row(37, 0xD2F9),
    row(38, 0xD2FA),
    row(39, 0xD2FB),
    row(40, 0xD2FC),
    row(41, 0xD2FD),
    row(42, 0xD2FF),
    PTPCommandRow{kExtraCommand, 0xD312, 0x8001, 0, 0, kAny},
    PTPCommandRow{kExtraCommand, 0xD313, 0x8002, 0, 0, kAny},
};

}  // namespace

// First match in table order, so 0xFFF finds the half-press row; identifiers 2 and 3 find nothing.
const PTPCommandRow* findPTPCommandRow(std::uint32_t commandId) {
    for (const auto& candidate : kRows) {
        if (candidate.commandId == commandId) return &candidate;
    }
    return nullptr;
}

// Code 0 is turned away before the walk, so the row of command 8 is never reported.
std::vector<const PTPCommandRow*> findPTPCommandRowsByControlCode(std::uint16_t controlCode) {
    std::vector<const PTPCommandRow*> rows;
    if (controlCode == 0) return rows;  // the row without a control code sends nothing
    for (const auto& candidate : kRows) {
        if (candidate.controlCode == controlCode) rows.push_back(&candidate);
    }
    return rows;
}
