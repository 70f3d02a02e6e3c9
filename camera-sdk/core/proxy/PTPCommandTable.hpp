#pragma once

#include <cstdint>
#include <optional>
#include <vector>

// One row of the command table: which control code of the camera carries an
// SDK command, and which SDK property tells whether the camera accepts it now.
struct PTPCommandRow {
    std::uint16_t kind;          // 3 command, 2 the two extra commands, 5 shutter button
    std::uint16_t controlCode;   // PTP control code of the vendor extension
    std::uint16_t commandId;     // DzCommandId; 0xFFF for the button-only rows
    std::uint16_t buttonProperty;  // SDK property a button row belongs to, else 0
    std::uint32_t checkProperty;   // SDK property to check before sending, 0 for none
    // The low byte the check property must hold; empty when any value will do.
    std::optional<std::uint8_t> requiredCheckValue;
};

// The row of a command identifier (the first one for 0xFFF); nothing for an
// identifier without a row.
const PTPCommandRow* findPTPCommandRow(std::uint32_t commandId);

// Every row that sends the control code, in table order.
std::vector<const PTPCommandRow*> findPTPCommandRowsByControlCode(std::uint16_t controlCode);

// Command identifier of the rows that only name a button of a property.
inline constexpr std::uint16_t kPTPButtonOnlyCommandId = 0xFFF;
