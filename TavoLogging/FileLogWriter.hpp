#pragma once

#include "TavoRuntime/Clock.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/SerialExecutor.hpp"
#include "TavoRuntime/UserDefaults.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavo {

// Keeps the log on disk while file logging is on: every handed-over line is
// appended, on the writer's own serial executor, to "pictavo-<UTC day>.log" in
// the configured folder; files more than 30 days old are pruned. Callers never
// touch the disk: write() takes a lock, composes the record and queues it.
//
// File format: UTF-8, one record per line: "[LEVEL] [category] <composed line>\n".
// The switch persists under "Pictavo.fileLoggingEnabled" (Boolean) and
// "Pictavo.fileLoggingEnabledAt" (seconds since 2001-01-01 00:00:00 UTC).
class FileLogWriter {
public:
    static constexpr int kRetentionDays = 30;
    static constexpr std::string_view kFilePrefix = "pictavo-";
    static constexpr std::string_view kFileSuffix = ".log";
    static constexpr std::string_view kEnabledKey = "Pictavo.fileLoggingEnabled";
    static constexpr std::string_view kEnabledAtKey = "Pictavo.fileLoggingEnabledAt";

    // The process-wide writer, with the standard user defaults and the system clock.
    static FileLogWriter& shared();

    FileLogWriter(std::shared_ptr<UserDefaults> defaults, std::shared_ptr<Clock> clock);
    // Writes every queued line, then closes the file.
    ~FileLogWriter();

    FileLogWriter(const FileLogWriter&) = delete;
    FileLogWriter& operator=(const FileLogWriter&) = delete;

    // Sets the log folder (created when missing) and prunes it. Never fails.
    void configure(const std::filesystem::path& directory);

    // Queues one record; returns at once. Dropped while off or before configure().
    void write(std::string_view level, std::string_view category, std::string_view text);

    // Turns file logging on or off and persists the switch. Turning off returns
    // after the open file has been synchronised to disk.
    void setEnabled(bool enabled);
    bool isEnabled() const;
    std::optional<Date> enabledAt() const;
    std::optional<std::filesystem::path> directory() const;

    // Returns after every line handed over before the call is written and the
    // open file is synchronised to disk. Not to be called from the writer's queue.
    void flush();

    // The log files of the configured folder (or of `folder`), ascending by name.
    std::vector<std::filesystem::path> logFiles() const;
    static std::vector<std::filesystem::path> logFiles(const std::filesystem::path& folder);

    // The day text of a log file's name ("pictavo-2025-03-07.log" gives
    // "2025-03-07"), or nullopt when the name is not a log file's name.
    static std::optional<std::string> day(const std::filesystem::path& file);

    // The UTC day ("yyyy-MM-dd") on which `date` falls.
    static std::string utcDay(Date date);

    // The summed size of logFiles(); unreadable files count 0.
    std::int64_t totalByteCount() const;

    // Closes the open file and removes every log file of the folder; the switch
    // stays as it is.
    void deleteAll();

private:
    struct State {
        std::optional<std::filesystem::path> directory;
        bool isEnabled = false;
        std::optional<Date> enabledAt;
    };

    void append(const std::string& record, const std::string& day, const std::filesystem::path& folder);
    void closeFile();
    void pruneExpired(const std::filesystem::path& folder);
    void openDayFile(const std::string& day, const std::filesystem::path& folder);

    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<Clock> clock_;

    mutable std::mutex mutex_;
    State state_;

    // Used only on queue_.
    int fd_ = -1;
    std::optional<std::string> handleDay_;
    std::optional<Date> nextOpenAttempt_;
    bool openFailureReported_ = false;

    // Declared last: destroyed first, so queued jobs finish while the rest lives.
    SerialExecutor queue_;
};

}  // namespace tavo
