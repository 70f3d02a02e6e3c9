#pragma once

#include <cstdint>

// Code types of the camera SDK that the code-name tables are keyed by. They
// are distinct types so that a property code and a PTP code cannot be mixed
// up (the device property code table converts between the two); values are
// written with static_cast, e.g. static_cast<DzDevicePropertyCode>(0x703).
namespace DZSDK {

// A camera command of SendCommand, e.g. 19 = PowerOff.
enum DzCommandId : std::uint32_t {};

// An SDK device property, e.g. 0x703 = BatteryLevel.
enum DzDevicePropertyCode : std::uint32_t {};

// A control code of the camera's vendor extension, e.g. 0xD301 = PowerOff.
enum DzControlCode : std::uint32_t {};

// A vendor operation whose completion the SDK reports, e.g. 0x924D.
enum DzOperationCode : std::uint16_t {};

// A camera model: the row number of the SDK's model table.
enum DzCameraDeviceModelList : std::int32_t {};

}  // namespace DZSDK
