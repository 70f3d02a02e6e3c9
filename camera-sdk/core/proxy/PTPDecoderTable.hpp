#pragma once

#include <cstdint>

// How a property record of the camera becomes an SDK property when its PTP
// code has a decoder of its own.
enum class PTPDecoderKind {
    enumeration,        // value list translated value by value
    range,              // minimum, maximum and step
    plainValue,         // current value only, no form
    noProperty,         // known code that adds no SDK property
    notImplemented,     // answers Generic_Notimpl: the walk stops
    commonFromTable,    // the generic decoder with the code table's SDK code
    batteryRemain,
    batteryLevel,
    remoteControlRestriction,
    snapshotInfo,
    exposureProgramMode,
    button,             // fixed values {1, 2}
    dateTimeSetting,
    liveViewArea,
    customWBCaptureableArea,
    focusMagnifier,
    baseLookImportCommandVersion,
    focusSpeedRange,
    zoomSpeedRange,
    monitoringCipherType,
    monitoringCipherIV,
    monitoringCipherKey,
};

enum class PTPEnableRule {
    plain,               // ParseEnableFlag
    forceTrueIfListed,   // ParseEnableFlagForceTrue when the camera lists extensionCode
    noDisplayOnly,       // ParseEnableFlagNoDispOnly
    noDisplayOnlyIfListed,
};

struct PTPDecoderRow {
    std::uint16_t ptpCode;
    const char* decoder;     // the decoder's name, for log lines and tests
    PTPDecoderKind kind;
    std::uint32_t sdkCode;   // 0 when the decoder adds no property of its own
    std::uint32_t dataType;  // DzDataType of the property it adds
    PTPEnableRule enable;
    std::uint16_t extensionCode;  // for the *IfListed rules
};

// The decoder of a PTP property code; null for codes that go to the generic
// decoder.
const PTPDecoderRow* findPTPDecoderRow(std::uint16_t ptpCode);

// Codes whose records are skipped without adding a property.
bool isSkippedPTPPropertyCode(std::uint16_t ptpCode);
