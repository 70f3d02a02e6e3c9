#pragma once

#include <cstdint>
#include <string>

#include "camera-sdk/include/DZSDK/DzExport.hpp"
#include "camera-sdk/tables/CodeTable.hpp"
#include "camera-sdk/tables/DzCodeTypes.hpp"

// Symbolic names of the camera SDK's codes, so that log lines and error texts
// can say Contents_RejectRequest instead of 0x8C07.
//
// The SDK core library exports these lookups for applications and never
// calls them itself; the application compiles the same module in and calls
// its own copy. Every lookup is safe on any thread: the tables are constant.
//
// A code without a row is named "unknown(0x%x)" with the code's 32-bit
// pattern in lower-case hexadecimal. A name is matched exactly (case, no
// trimming); a name without a row gives -1 (0xFFFF for operation codes).

DZSDK_API std::string DzCommandIdString(DZSDK::DzCommandId id) noexcept;
DZSDK_API std::string DzDevicePropertyString(DZSDK::DzDevicePropertyCode code) noexcept;
DZSDK_API std::string DzControlCodeString(DZSDK::DzControlCode code) noexcept;
// Errors (0x8000 up) and warnings (0x20000 up) of the SDK's results.
DZSDK_API std::string DzErrorString(std::int32_t code) noexcept;
DZSDK_API std::string DzOperationCodeString(DZSDK::DzOperationCode code) noexcept;
DZSDK_API std::string DzCameraDeviceModelString(std::int32_t model) noexcept;

DZSDK_API std::int32_t DzCommandIdCode(std::string name) noexcept;
DZSDK_API std::int32_t DzDevicePropertyCode(std::string name) noexcept;
DZSDK_API std::int32_t DzControlCode(std::string name) noexcept;
DZSDK_API std::uint16_t DzOperationCode(std::string name) noexcept;
// The model code of a model name such as "VCE-7M4"; -1 for a model the SDK
// does not know.
DZSDK_API std::int32_t DzCameraDeviceModelIdCode(std::string name) noexcept;

// Text of an extended warning (codes 0x60000 up) with its three parameters,
// e.g. "AFStatus(Focused_AF_S,,)". A code without a row gives
// "unknown(0x…, param1: 0x…, param2: 0x…, param3: 0x…)", cut to 63 characters.
DZSDK_API std::string DzWarningExtString(std::int32_t code, std::int32_t param1, std::int32_t param2,
                                         std::int32_t param3) noexcept;

// The operation-code table, for code of the SDK core that names operations.
DZSDK_API extern const DZSDK::CodeNameTable map_DzOperationCode;
