#pragma once

#include "TavoLogging/LogLevel.hpp"
#include "TavoRuntime/Clock.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavo {

class FileLogWriter;

// The logger of one category. Every call composes one line
//   "<local time yyyy-MM-dd HH:mm:ss.SSSSSSZ> [<file name>:<line>] <function> → <message>"
// sends it to the system log (when the level's type is enabled there) and hands
// it to FileLogWriter::shared(), which writes it only while file logging is on.
// A call never touches the disk on the caller's thread. Immutable; use from any
// thread. Each category has one, made once and never destroyed (so threads that
// still log during exit find it), named after it: file-local when one file writes
// to it, in its module's "<Module>Log.hpp" when several do (files of a module are
// compiled together in batches, so a file-local name must not recur):
//
//   const tavo::AppLogger& storeLog() { static const auto* l = new tavo::AppLogger("store"); return *l; }
//   TAVO_LOG_INFO(storeLog(), "load()", fmt::format("Loaded {} cameras", count));
//
// The function label is the design's name of the operation with its argument
// labels ("zip(folder:to:)"), given explicitly; the macros supply file and line.
class AppLogger {
public:
    static constexpr std::string_view subsystem = "com.kelstra.Pictavo";

    // A logger of `subsystem` with the given category.
    explicit AppLogger(std::string category);

    // The category given, or else the file identifier's last component without
    // its extension ("module/AppServices.cpp" gives "AppServices").
    static AppLogger forFile(std::optional<std::string> category, std::string_view file);

    // A logger of another subsystem (the system always passes `subsystem`).
    AppLogger(std::string_view subsystemName, std::string category);

    const std::string& category() const { return category_; }

    void debug(std::string_view message, std::string_view file, std::string_view function, int line) const;
    void info(std::string_view message, std::string_view file, std::string_view function, int line) const;
    void notice(std::string_view message, std::string_view file, std::string_view function, int line) const;
    void warning(std::string_view message, std::string_view file, std::string_view function, int line) const;
    void error(std::string_view message, std::string_view file, std::string_view function, int line) const;
    void critical(std::string_view message, std::string_view file, std::string_view function, int line) const;
    void fault(std::string_view message, std::string_view file, std::string_view function, int line) const;

    void log(LogLevel level, std::string_view message, std::string_view file, std::string_view function, int line) const;

    // The line a call composes at `timestampText` (exposed for the golden test).
    static std::string composeLine(std::string_view timestampText, std::string_view file, int line,
                                   std::string_view function, std::string_view message);

    // Where every logger's lines go. Tests pin the clock (the line timestamp)
    // and the file writer; nullptr restores the system clock and FileLogWriter::shared().
    static void setClock(std::shared_ptr<Clock> clock);
    static void setFileWriter(FileLogWriter* writer);

private:
    std::string category_;
    std::string tag_;
};

}  // namespace tavo

#define TAVO_LOG(logger, level, function, message) (logger).log((level), (message), __FILE__, (function), __LINE__)
#define TAVO_LOG_DEBUG(logger, function, message) TAVO_LOG(logger, ::tavo::LogLevel::debug, function, message)
#define TAVO_LOG_INFO(logger, function, message) TAVO_LOG(logger, ::tavo::LogLevel::info, function, message)
#define TAVO_LOG_NOTICE(logger, function, message) TAVO_LOG(logger, ::tavo::LogLevel::notice, function, message)
#define TAVO_LOG_WARNING(logger, function, message) TAVO_LOG(logger, ::tavo::LogLevel::warning, function, message)
#define TAVO_LOG_ERROR(logger, function, message) TAVO_LOG(logger, ::tavo::LogLevel::error, function, message)
#define TAVO_LOG_CRITICAL(logger, function, message) TAVO_LOG(logger, ::tavo::LogLevel::critical, function, message)
#define TAVO_LOG_FAULT(logger, function, message) TAVO_LOG(logger, ::tavo::LogLevel::fault, function, message)
