#pragma once

// Captures the log lines of the code under test with their exact level,
// through a file writer in a private folder; the system log is silenced.

#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/FileLogWriter.hpp"
#include "TavoLogging/SystemLog.hpp"
#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/UserDefaults.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavo::testing {

struct LogEntry {
    std::string level;  // "DEBUG", "INFO", "NOTICE", "WARNING", "ERROR", ...
    std::string category;
    std::string function;
    std::string message;
};

inline std::ostream& operator<<(std::ostream& out, const LogEntry& e) {
    return out << "[" << e.level << "] [" << e.category << "] " << e.function << " -> " << e.message;
}

class LogCapture {
public:
    LogCapture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tavo-logcapture-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        SystemLog::setShared(std::make_shared<Silent>());
        writer_ = std::make_unique<FileLogWriter>(std::make_shared<UserDefaults>(root_ / "defaults.json"),
                                                  std::make_shared<ManualClock>(Date{}));
        writer_->configure(root_ / "Logs");
        writer_->setEnabled(true);
        AppLogger::setFileWriter(writer_.get());
    }
    ~LogCapture() {
        AppLogger::setFileWriter(nullptr);
        // A thread of the code under test (an engine still winding down) may
        // have read the writer just before; it stays alive, idle, until exit.
        retire(std::move(writer_));
        SystemLog::setShared(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line logged so far, in order.
    std::vector<LogEntry> entries() {
        writer_->flush();
        std::vector<LogEntry> result;
        for (const auto& file : writer_->logFiles()) {
            std::ifstream in(file);
            std::string line;
            while (std::getline(in, line)) {
                // A thread of the code under test may be writing its line right
                // now: a last line without its newline is not whole yet.
                if (in.eof()) break;
                result.push_back(parse(line));
            }
        }
        return result;
    }

    // The lines of one category, logged since the last clear().
    std::vector<LogEntry> entries(const std::string& category) {
        std::vector<LogEntry> result;
        const auto all = entries();
        for (std::size_t i = skip_; i < all.size(); ++i) {
            if (all[i].category == category) result.push_back(all[i]);
        }
        return result;
    }

    // The lines of that category and level, logged since the last clear().
    std::vector<LogEntry> entries(const std::string& category, const std::string& level) {
        std::vector<LogEntry> result;
        for (auto& e : entries(category)) {
            if (e.level == level) result.push_back(std::move(e));
        }
        return result;
    }

    // Lines logged before this call are left out of entries(category).
    void clear() { skip_ = entries().size(); }

    bool contains(const std::string& category, const std::string& level, const std::string& message) {
        for (const auto& e : entries(category)) {
            if (e.level == level && e.message == message) return true;
        }
        return false;
    }

    std::string dump(const std::string& category) {
        std::ostringstream out;
        for (const auto& e : entries(category)) out << e << "\n";
        return out.str();
    }

private:
    struct Silent final : SystemLog {
        bool isEnabled(std::string_view, SystemLogType) override { return false; }
        void write(std::string_view, SystemLogType, std::string_view) override {}
    };

    // "[LEVEL] [category] <time> [file:line] function → message"
    // A line of another shape (the continuation of a message that holds a
    // newline) is kept whole as the message.
    static LogEntry parse(const std::string& line) {
        LogEntry e;
        const auto levelEnd = line.find("] [");
        if (line.empty() || line.front() != '[' || levelEnd == std::string::npos) {
            e.message = line;
            return e;
        }
        e.level = line.substr(1, levelEnd - 1);
        const auto categoryEnd = line.find("] ", levelEnd + 3);
        e.category = line.substr(levelEnd + 3, categoryEnd - levelEnd - 3);
        const auto sourceStart = line.find(" [", categoryEnd + 2);
        const auto sourceEnd = line.find("] ", sourceStart);
        const std::string arrow = " \xE2\x86\x92 ";
        const auto arrowAt = line.find(arrow, sourceEnd);
        e.function = line.substr(sourceEnd + 2, arrowAt - sourceEnd - 2);
        e.message = line.substr(arrowAt + arrow.size());
        return e;
    }

    std::filesystem::path root_;
    static void retire(std::unique_ptr<FileLogWriter> writer) {
        static auto* mutex = new std::mutex;
        static auto* retired = new std::vector<std::unique_ptr<FileLogWriter>>;
        std::lock_guard lock(*mutex);
        retired->push_back(std::move(writer));
    }

    std::unique_ptr<FileLogWriter> writer_;
    std::size_t skip_ = 0;
};

}  // namespace tavo::testing
