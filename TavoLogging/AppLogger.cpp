/*
 * Turns each log call into one composed line and hands it to the system log and to a file writer.
 * A replaceable clock and file writer, shared by every logger, sit behind one mutex; log() copies
 * both under the lock, then formats and writes without holding it.
 */
#include "TavoLogging/AppLogger.hpp"

#include "TavoLogging/FileLogWriter.hpp"
#include "TavoLogging/SystemLog.hpp"
#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <mutex>

namespace tavo {
namespace {

// Never destroyed: other threads may log while static destructors run at exit.
std::mutex gOutputsMutex;
// Heap-allocated and never freed, so the slot stays usable during exit; an empty pointer means the
// system clock.
std::shared_ptr<Clock>& clockSlot() {
    static auto* slot = new std::shared_ptr<Clock>();
    return *slot;
}
FileLogWriter* gWriter = nullptr;

struct Outputs {
    std::shared_ptr<Clock> clock;
    FileLogWriter* writer;
};

// Copies the pair under the lock so a concurrent setClock or setFileWriter cannot change it
// mid-call; the copied shared_ptr keeps a replaced clock alive until the call ends.
Outputs outputs() {
    std::lock_guard lock(gOutputsMutex);
    const auto& clock = clockSlot();
    return {clock ? clock : Clock::system(), gWriter};
}

}  // namespace

AppLogger::AppLogger(std::string category) : AppLogger(subsystem, std::move(category)) {}

AppLogger AppLogger::forFile(std::optional<std::string> category, std::string_view file) {
    // Only an absent category falls back to the file name; a present empty string is kept as the
    // category.
    return AppLogger(subsystem, category ? std::move(*category) : deletingPathExtension(lastPathComponent(file)));
}

// category_ is declared before tag_, so it is already set when the tag is made from it.
AppLogger::AppLogger(std::string_view subsystemName, std::string category)
    : category_(std::move(category)), tag_(SystemLog::makeTag(subsystemName, category_)) {}

void AppLogger::setClock(std::shared_ptr<Clock> clock) {
    std::lock_guard lock(gOutputsMutex);
    clockSlot() = std::move(clock);
}

// Not owned: the caller keeps the writer alive for as long as it is installed.
void AppLogger::setFileWriter(FileLogWriter* writer) {
    std::lock_guard lock(gOutputsMutex);
    gWriter = writer;
}

std::string AppLogger::composeLine(std::string_view timestampText, std::string_view file, int line,
                                   std::string_view function, std::string_view message) {
    std::string out;
    // The 24 spare bytes cover the separators and the line number's digits; a longer result still
    // grows.
    out.reserve(timestampText.size() + file.size() + function.size() + message.size() + 24);
    out += timestampText;
    out += " [";
    out += lastPathComponent(file);
    out += ':';
    out += std::to_string(line);
    out += "] ";
    out += function;
    out += " \u2192 ";
    out += message;
    return out;
}

void AppLogger::log(LogLevel level, std::string_view message, std::string_view file, std::string_view function,
                    int line) const {
    const Outputs out = outputs();
    // Log files are UTF-8 text (gathering reads them as such), so bytes that are
    // not UTF-8 (a camera's file name, say) are repaired here, once.
    const std::string composed = repairedUTF8(
        composeLine(formatLogTimestamp(out.clock->now(), Calendar::current()), file, line, function, message));

    const auto systemLog = SystemLog::shared();
    const SystemLogType type = systemLogType(level);
    if (systemLog->isEnabled(tag_, type)) systemLog->write(tag_, type, composed);

    // A null writer means the process-wide one, which itself drops the line while file logging is
    // off.
    FileLogWriter& writer = out.writer ? *out.writer : FileLogWriter::shared();
    writer.write(fileLabel(level), category_, composed);
}

void AppLogger::debug(std::string_view m, std::string_view f, std::string_view fn, int l) const { log(LogLevel::debug, m, f, fn, l); }
void AppLogger::info(std::string_view m, std::string_view f, std::string_view fn, int l) const { log(LogLevel::info, m, f, fn, l); }
void AppLogger::notice(std::string_view m, std::string_view f, std::string_view fn, int l) const { log(LogLevel::notice, m, f, fn, l); }
void AppLogger::warning(std::string_view m, std::string_view f, std::string_view fn, int l) const { log(LogLevel::warning, m, f, fn, l); }
void AppLogger::error(std::string_view m, std::string_view f, std::string_view fn, int l) const { log(LogLevel::error, m, f, fn, l); }
void AppLogger::critical(std::string_view m, std::string_view f, std::string_view fn, int l) const { log(LogLevel::critical, m, f, fn, l); }
void AppLogger::fault(std::string_view m, std::string_view f, std::string_view fn, int l) const { log(LogLevel::fault, m, f, fn, l); }

}  // namespace tavo
