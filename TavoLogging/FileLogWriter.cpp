/*
 * Appends log records to one file per UTC day without blocking callers. State that callers share
 * (folder, switch, enable time) sits under mutex_, while the open descriptor and its day are
 * touched only by jobs on queue_. write() therefore only copies the folder, builds the record and
 * posts it. Each job reopens the file when the day changes, pruning old files first, and retries a
 * failed open after an interval.
 */
#include "TavoLogging/FileLogWriter.hpp"

#include "TavoLogging/SystemLog.hpp"
#include "TavoRuntime/AtomicFile.hpp"
#include "TavoRuntime/ApplicationFolders.hpp"
#include "TavoRuntime/Calendar.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavo {
namespace fs = std::filesystem;

namespace {

// A day's file that failed to open is tried again on a later line, at most this often.
constexpr std::chrono::seconds kReopenInterval{60};

// The length check keeps names whose prefix and suffix would overlap from matching, so day() can
// subtract both lengths; "pictavo-.log" matches with an empty day.
bool hasLogFileName(const std::string& name) {
    return name.size() >= FileLogWriter::kFilePrefix.size() + FileLogWriter::kFileSuffix.size() &&
           name.starts_with(FileLogWriter::kFilePrefix) && name.ends_with(FileLogWriter::kFileSuffix);
}

// write() may take only part of the bytes, so it loops; an interrupted call is retried, and any
// other error drops the rest of the record.
void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;  // a failed write is skipped; the next line tries again
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

FileLogWriter& FileLogWriter::shared() {
    // Never destroyed: loggers may run during static destruction. The
    // application flushes it before quitting.
    static FileLogWriter* writer = new FileLogWriter(UserDefaults::standard(), Clock::system());
    return *writer;
}

FileLogWriter::FileLogWriter(std::shared_ptr<UserDefaults> defaults, std::shared_ptr<Clock> clock)
    : defaults_(std::move(defaults)), clock_(std::move(clock)), queue_("fileLogWriter") {
    state_.isEnabled = defaults_->boolForKey(kEnabledKey);
    const double enabledAt = defaults_->doubleForKey(kEnabledAtKey);
    // A stored enable time of zero or less leaves enabledAt empty.
    if (enabledAt > 0) state_.enabledAt = dateFromSecondsSinceReferenceDate(enabledAt);
}

FileLogWriter::~FileLogWriter() {
    queue_.shutdown();  // runs every queued line first
    if (fd_ >= 0) ::close(fd_);
}

std::string FileLogWriter::utcDay(Date date) { return formatDay(date, Calendar::utc()); }

void FileLogWriter::configure(const fs::path& directory) {
    try {
        ApplicationFolders::createPrivateFolder(directory);
    } catch (const fs::filesystem_error&) {
        // Still set: later lines are lost while the folder cannot be made.
    }
    {
        std::lock_guard lock(mutex_);
        state_.directory = directory;
    }
    // Closing and pruning run on the queue, after the records already queued; those still go to
    // the folder they captured, and the cleared day makes the next record open a file in the new
    // folder.
    queue_.post([this, directory] {
        closeFile();
        pruneExpired(directory);
    });
}

void FileLogWriter::write(std::string_view level, std::string_view category, std::string_view text) {
    std::optional<fs::path> folder;
    {
        std::lock_guard lock(mutex_);
        // An empty folder here means off or not configured, and the record is dropped before any
        // work is done.
        if (state_.isEnabled) folder = state_.directory;
    }
    if (!folder) return;

    std::string record;
    record.reserve(level.size() + category.size() + text.size() + 8);
    record += '[';
    record += level;
    record += "] [";
    record += category;
    record += "] ";
    record += text;
    record += '\n';
    // The day is fixed at hand-over, not when the job runs.
    std::string day = utcDay(clock_->now());
    // The folder is captured too, so a later configure() does not move records that are already
    // queued.
    queue_.post([this, record = std::move(record), day = std::move(day), folder = std::move(*folder)] {
        append(record, day, folder);
    });
}

void FileLogWriter::append(const std::string& record, const std::string& day, const fs::path& folder) {
    // A new day, or no open day after closeFile(), closes, prunes and opens. On the same day, a
    // failed open is retried only once nextOpenAttempt_ has passed: a failure at 10:00:00 is
    // retried by the first record at or after 10:01:00, and records before then are dropped.
    if (handleDay_ != day) {
        closeFile();
        pruneExpired(folder);
        openDayFile(day, folder);
    } else if (fd_ < 0 && nextOpenAttempt_ && clock_->now() >= *nextOpenAttempt_) {
        openDayFile(day, folder);
    }
    if (fd_ >= 0) writeAll(fd_, record);
}

void FileLogWriter::openDayFile(const std::string& day, const fs::path& folder) {
    const fs::path file = folder / (std::string(kFilePrefix) + day + std::string(kFileSuffix));
    // O_APPEND: every record lands after the file's last byte.
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    // The day is recorded even on failure, so later records of that day take the timed-retry
    // branch instead of reopening each time.
    handleDay_ = day;
    if (fd_ >= 0) {
        nextOpenAttempt_.reset();
        openFailureReported_ = false;
        return;
    }
    const int error = errno;
    nextOpenAttempt_ = clock_->now() + kReopenInterval;
    // Only the first failure of a run is reported; a successful open re-arms the report.
    if (!openFailureReported_) {
        openFailureReported_ = true;
        SystemLog::shared()->write(SystemLog::makeTag("com.kelstra.Pictavo", "logging"), SystemLogType::error,
                                  "Could not open log file " + file.string() + ": " + std::strerror(error));
    }
}

void FileLogWriter::closeFile() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Clearing the day forces the next append() to open a file again.
    handleDay_.reset();
    nextOpenAttempt_.reset();
}

void FileLogWriter::pruneExpired(const fs::path& folder) {
    const Calendar calendar = Calendar::current();
    DateComponents components = calendar.components(clock_->now());
    if (!components.day) return;
    *components.day -= retentionDays;
    const std::optional<Date> cutoffDate = calendar.date(components);
    if (!cutoffDate) return;
    const std::string cutoffDay = utcDay(*cutoffDate);
    for (const fs::path& file : logFiles(folder)) {
        const std::optional<std::string> fileDay = day(file);
        if (fileDay && *fileDay < cutoffDay) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    }
}

// The switch changes under the lock first, so write() sees it at once; turning off then flushes
// the records already queued.
void FileLogWriter::setEnabled(bool enabled) {
    const Date now = clock_->now();
    {
        std::lock_guard lock(mutex_);
        state_.isEnabled = enabled;
        state_.enabledAt = enabled ? std::optional<Date>(now) : std::nullopt;
    }
    defaults_->set(kEnabledKey, enabled);
    if (enabled) {
        defaults_->set(kEnabledAtKey, secondsSinceReferenceDate(now));
        return;
    }
    defaults_->removeObject(kEnabledAtKey);
    flush();
}

bool FileLogWriter::isEnabled() const {
    std::lock_guard lock(mutex_);
    return state_.isEnabled;
}

std::optional<Date> FileLogWriter::enabledAt() const {
    std::lock_guard lock(mutex_);
    return state_.enabledAt;
}

std::optional<fs::path> FileLogWriter::directory() const {
    std::lock_guard lock(mutex_);
    return state_.directory;
}

void FileLogWriter::flush() {
    // Runs on the queue after every job posted before it, which is what guarantees earlier records
    // are written before the call returns.
    queue_.sync([this] {
        if (fd_ >= 0) (void)::fsync(fd_);
    });
}

std::vector<fs::path> FileLogWriter::logFiles() const {
    const std::optional<fs::path> folder = directory();
    if (!folder) return {};
    return logFiles(*folder);
}

std::vector<fs::path> FileLogWriter::logFiles(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A read error ends the listing quietly with the names gathered so far; sorting the names also
    // sorts the files by day.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (hasLogFileName(name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    std::vector<fs::path> files;
    files.reserve(names.size());
    for (const std::string& name : names) files.push_back(folder / name);
    return files;
}

std::optional<std::string> FileLogWriter::day(const fs::path& file) {
    const std::string name = file.filename().string();
    if (!hasLogFileName(name)) return std::nullopt;
    return name.substr(kFilePrefix.size(), name.size() - kFilePrefix.size() - kFileSuffix.size());
}

std::int64_t FileLogWriter::totalByteCount() const {
    std::int64_t total = 0;
    for (const fs::path& file : logFiles()) {
        std::error_code error;
        const auto size = fs::file_size(file, error);
        if (!error) total += static_cast<std::int64_t>(size);
    }
    return total;
}

void FileLogWriter::deleteAll() {
    // Runs on the queue, so no append holds the file meanwhile; a record queued later reopens its
    // day's file.
    queue_.sync([this] {
        closeFile();
        for (const fs::path& file : logFiles()) {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    });
}

}  // namespace tavo
