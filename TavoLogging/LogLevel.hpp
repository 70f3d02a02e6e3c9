#pragma once

#include <string_view>

namespace tavo {

// The seven levels of a log call, in rising severity.
enum class LogLevel { debug, info, notice, warning, error, critical, fault };

// The system-log message type a level maps to. Warning and error share one
// type, critical and fault another; only the file label tells them apart.
enum class SystemLogType { debug, info, defaultType, error, fault };

SystemLogType systemLogType(LogLevel level);

// "DEBUG", "INFO", "NOTICE", "WARNING", "ERROR", "CRITICAL", "FAULT".
std::string_view fileLabel(LogLevel level);

}  // namespace tavo
