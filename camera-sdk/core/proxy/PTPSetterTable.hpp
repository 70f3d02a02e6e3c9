#pragma once

#include <cstdint>

// How an SDK property with a setter of its own reaches the camera.
enum class PTPSetterKind {
    button,        // a press (2) or release (1) of the control code
    afmfHold,      // a button whose presses also flip the AF/MF hold state
    controlValue,  // the control code, carrying the property's value
    enumeration,   // the PTP property, with a value the camera lists
    range,         // the PTP property, with a value inside the camera's range
};

struct PTPSetterRow {
    std::uint32_t sdkCode;
    const char* setter;      // the setter's name, for log lines and tests
    PTPSetterKind kind;
    std::uint16_t ptpCode;   // control code or PTP property code
    std::uint32_t dataType;  // DzDataType the value is sent as
};

// The setter of an SDK property code; null for codes that go to the generic
// setter.
const PTPSetterRow* findPTPSetterRow(std::uint32_t sdkCode);
