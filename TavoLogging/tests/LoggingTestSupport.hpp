/*
 * Support shared by the logging tests: a system log that records messages instead of emitting
 * them, binary file helpers, a UTC date builder, and a fixture that isolates each test. The
 * fixture's SetUp installs the recording log, a UTC time zone and a quiet file writer as
 * process-wide state. TearDown clears each of these and deletes the temporary folder.
 */
#pragma once

#include "TavoLogging/AppLogger.hpp"
#include "TavoLogging/FileLogWriter.hpp"
#include "TavoLogging/SystemLog.hpp"
#include "TavoRuntime/Calendar.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tavo::testing {

namespace fs = std::filesystem;

// Records what would reach the system log.
class RecordingSystemLog final : public SystemLog {
public:
    struct Message {
        std::string tag;
        SystemLogType type;
        std::string line;
    };

    // Every type reports enabled until disable() adds it; the tag is ignored.
    bool isEnabled(std::string_view, SystemLogType type) override {
        std::lock_guard lock(mutex_);
        return !disabled_.contains(type);
    }
    void write(std::string_view tag, SystemLogType type, std::string_view line) override {
        std::lock_guard lock(mutex_);
        messages_.push_back({std::string(tag), type, std::string(line)});
    }
    void disable(SystemLogType type) {
        std::lock_guard lock(mutex_);
        disabled_.insert(type);
    }
    // Returns a copy taken under the lock, so callers can read it while other threads keep
    // writing.
    std::vector<Message> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }

private:
    mutable std::mutex mutex_;
    std::set<SystemLogType> disabled_;
    std::vector<Message> messages_;
};

inline std::string readFile(const fs::path& file) {
    // Binary mode keeps the bytes exactly, so tests can compare contents and byte counts.
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const fs::path& file, std::string_view contents) {
    // Creates the file or truncates an existing one.
    std::ofstream out(file, std::ios::binary);
    out << contents;
}

inline Date utcDate(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int micros = 0) {
    // Dereferences the optional without checking, so only valid field values may be passed.
    return *Calendar::utc().date({y, mo, d, h, mi, s, micros});
}

// A private temporary folder, a recording system log and a pinned time zone;
// loggers write to an unconfigured writer so no test touches the user's files.
class LoggingFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the X's in place, giving a folder that only this test uses.
        std::string pattern = (fs::temp_directory_path() / "tavo-logging-XXXXXX").string();
        // The ASSERT stops SetUp here if the folder could not be made.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        systemLog_ = std::make_shared<RecordingSystemLog>();
        SystemLog::setShared(systemLog_);
        // Pins the zone so dates come out the same on every machine.
        Calendar::setCurrentTimeZone("UTC");
        // Its defaults file lives in the temporary folder and its clock is fixed at Date{}.
        quietWriter_ = std::make_unique<FileLogWriter>(std::make_shared<UserDefaults>(root_ / "quiet-defaults.json"),
                                                       std::make_shared<ManualClock>(Date{}));
        AppLogger::setFileWriter(quietWriter_.get());
    }

    void TearDown() override {
        // The writer is detached before it is destroyed below, so no logger keeps a pointer to it.
        AppLogger::setFileWriter(nullptr);
        AppLogger::setClock(nullptr);
        SystemLog::setShared(nullptr);
        Calendar::setCurrentTimeZone(std::nullopt);
        quietWriter_.reset();
        std::error_code ignored;
        // The error_code form reports failures instead of throwing from TearDown.
        fs::remove_all(root_, ignored);
    }

    fs::path root_;
    std::shared_ptr<RecordingSystemLog> systemLog_;
    std::unique_ptr<FileLogWriter> quietWriter_;
};

}  // namespace tavo::testing
