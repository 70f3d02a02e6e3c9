/*
 * Provides the shared pieces the import-pipeline tests build on: a temporary folder that deletes
 * itself, a system-log sink that keeps every line it receives, a fixture that installs a new sink
 * for each test, and builders for UTC dates and ledger records. LoggedTest::SetUp makes a new
 * LogRecorder the shared system log, so a test's `log` holds only the lines written after that
 * point. TearDown installs yet another recorder rather than restoring any earlier log.
 * makeLedgerRecord fixes every field but filename, recording time and run, so records built with
 * it differ in fingerprint only by filename.
 */
#pragma once

#include "TavoLogging/SystemLog.hpp"

#include "TavoCore/LedgerRecord.hpp"

#include "TavoRuntime/Calendar.hpp"
#include "TavoRuntime/Date.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavo::testing {

namespace fs = std::filesystem;

// A fresh folder under the temporary directory, removed with everything in it.
class TemporaryFolder {
public:
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a mutable string,
    // and the edited buffer becomes the path; failure throws instead of leaving path_ empty.
    TemporaryFolder() {
        std::string pattern = (fs::temp_directory_path() / "tavo-pipeline-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TemporaryFolder() {
        // The error_code overload keeps the destructor from throwing, even when the folder is
        // already gone.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    // Copies are deleted because two copies would both remove the same directory.
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Records every line the loggers send to the system log while it is installed.
class LogRecorder final : public SystemLog {
public:
    // The returned pointer is the one now installed, so the caller reads exactly the lines logged
    // after this call.
    static std::shared_ptr<LogRecorder> install() {
        auto recorder = std::make_shared<LogRecorder>();
        SystemLog::setShared(recorder);
        return recorder;
    }
    ~LogRecorder() override = default;

    // Every tag and type is enabled so that no line is filtered out before write stores it.
    bool isEnabled(std::string_view, SystemLogType) override { return true; }
    // A stored line is the tag, a space, then the text, which is why tests search with substrings;
    // the lock covers loggers that write from other threads.
    void write(std::string_view tag, SystemLogType, std::string_view line) override {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(std::string(tag) + " " + std::string(line));
    }

    // A copy is taken under the lock so callers can iterate it without holding the mutex.
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The lines that contain `text`.
    std::vector<std::string> matching(std::string_view text) const {
        // This works on the snapshot from lines(), so the lock is held only while that copy is
        // made.
        std::vector<std::string> found;
        for (const auto& line : lines()) {
            if (line.find(text) != std::string::npos) found.push_back(line);
        }
        return found;
    }
    bool contains(std::string_view text) const { return !matching(text).empty(); }
    // Lets a test drop the lines of an earlier step, such as a first opening, before it checks a
    // later one.
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Installs a LogRecorder for one test. Between such tests the binary's lines
// go to a recorder nobody reads (QuietLogs.cpp), never to the real system log.
class LoggedTest : public ::testing::Test {
protected:
    void SetUp() override { log = LogRecorder::install(); }
    // Installing a fresh recorder keeps the lines logged between tests away from the real system
    // log.
    void TearDown() override { LogRecorder::install(); }

    std::shared_ptr<LogRecorder> log;
};

// The calendar's optional result is dereferenced, so callers must pass components that form a real
// date.
inline Date utcDate(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int micros = 0) {
    return *Calendar::utc().date({y, mo, d, h, mi, s, micros});
}

inline LedgerRecord makeLedgerRecord(std::string filename, Date recordedAt, std::optional<std::string> runID = std::nullopt,
                                     std::string camera = "Vuva|VCE-6700|00:11:22:33:44:55",
                                     std::string destination = "apple.photos|default") {
    LedgerRecord record;
    record.cameraKey = std::move(camera);
    record.destinationKey = std::move(destination);
    // Byte count 4096 and the capture date are the same for every record made here, so only the
    // filename sets the fingerprint.
    record.fingerprint = AssetFingerprint{std::move(filename), 4096, utcDate(2024, 5, 1, 9, 30, 15)};
    record.status = LedgerStatus::imported;
    record.recordedAt = recordedAt;
    record.runID = std::move(runID);
    return record;
}

}  // namespace tavo::testing
