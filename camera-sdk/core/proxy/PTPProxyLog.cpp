/*
 * Writes a log line only when a log exists and has that kind enabled; property value lines must
 * also pass the log's per-code filter.
 */
#include "camera-sdk/core/proxy/PTPProxyLog.hpp"

#include <cstdarg>

#include "camera-sdk/core/LjLogUtil.hpp"

void ptpLog(DZSDK::LjLogUtil* log, std::uint32_t kind, const char* format, ...) {
    if (!log || !log->IsEnabled(kind)) return;
    va_list args;
    va_start(args, format);
    log->vOutputLjLogFile(kind, format, args);
    va_end(args);
}

bool ptpLogTracesProperty(DZSDK::LjLogUtil* log, std::uint16_t ptpCode) {
    return log && log->IsEnabled(kPTPLogProperties) && log->IsPropertyLogged(ptpCode);
}
