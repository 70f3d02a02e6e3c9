#pragma once

#include <cstdint>

namespace DZSDK {
class LjLogUtil;
}

// Log kinds of the proxy's lines: property values read and requests sent.
inline constexpr std::uint32_t kPTPLogProperties = 128;
inline constexpr std::uint32_t kPTPLogRequests = 256;

// Writes one line through the session's log; a null log writes nothing.
void ptpLog(DZSDK::LjLogUtil* log, std::uint32_t kind, const char* format, ...) __attribute__((format(printf, 3, 4)));

// Whether the log wants the value lines of this PTP property: every code when
// its property filter is empty, else only the listed ones.
bool ptpLogTracesProperty(DZSDK::LjLogUtil* log, std::uint16_t ptpCode);
