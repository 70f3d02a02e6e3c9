/*
 * Maps each log level to the system-log type it is emitted with and to the label written in file
 * lines. Both switches list every level, and the trailing returns give a value outside the enum
 * the notice mapping.
 */
#include "TavoLogging/LogLevel.hpp"

namespace tavo {

SystemLogType systemLogType(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return SystemLogType::debug;
        case LogLevel::info: return SystemLogType::info;
        case LogLevel::notice: return SystemLogType::defaultType;
        case LogLevel::warning:
        case LogLevel::error: return SystemLogType::error;
        case LogLevel::critical:
        case LogLevel::fault: return SystemLogType::fault;
    }
    return SystemLogType::defaultType;
}

std::string_view fileLabel(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "DEBUG";
        case LogLevel::info: return "INFO";
        case LogLevel::notice: return "NOTICE";
        case LogLevel::warning: return "WARNING";
        case LogLevel::error: return "ERROR";
        case LogLevel::critical: return "CRITICAL";
        case LogLevel::fault: return "FAULT";
    }
    return "NOTICE";
}

}  // namespace tavo
