#include "Pictavo/ProfileLock.hpp"

#include "Pictavo/PictavoLog.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "TavoLogging/AppLogger.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

namespace tavo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kQuittingMark = "quitting\n";

// What the file holds now (its first bytes: an id line and a state line at most).
std::string lockFileText(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    char text[64] = {};
    const ssize_t n = ::pread(fd, text, sizeof text, 0);
    ::close(fd);
    return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
}

// The process id of the first line; none while the holder is still writing it.
std::optional<pid_t> holderIdIn(std::string_view text) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    pid_t pid = 0;
    if (std::from_chars(text.data(), text.data() + end, pid).ptr != text.data() + end || pid <= 0) return std::nullopt;
    return pid;
}

}  // namespace

ProfileLock::ProfileLock(fs::path file) : file_(std::move(file)) {}

ProfileLock::~ProfileLock() {
    if (fd_ < 0) return;
    // An orderly end leaves no mark behind: the next holder's id line only
    // comes once it holds the lock, and a start before then reads nothing.
    if (idLength_ > 0 && ::ftruncate(fd_, 0) != 0) {
        TAVO_LOG_WARNING(appLog(), "~ProfileLock()",
                         fmt::format("Could not clear {}: {}", file_.string(), std::strerror(errno)));
    }
    ::close(fd_);
}

fs::path ProfileLock::defaultFile() { return SQLiteImportLedger::defaultFileURL().parent_path() / "pictavo.lock"; }

bool ProfileLock::tryHold() {
    if (fd_ < 0) {
        fd_ = ::open(file_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ < 0) {
            TAVO_LOG_ERROR(appLog(), "claim(_:)",
                           fmt::format("Could not open {}: {}; not checking for another Pictavo on this profile",
                                       file_.string(), std::strerror(errno)));
            return true;
        }
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) return false;
    // The file is ours now: say who holds it, for a later start to name.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        TAVO_LOG_WARNING(appLog(), "claim(_:)",
                         fmt::format("Could not write the process id into {}: {}", file_.string(), std::strerror(errno)));
        return true;
    }
    idLength_ = pid.size();
    return true;
}

void ProfileLock::markQuitting() {
    if (fd_ < 0 || idLength_ == 0) return;
    if (::pwrite(fd_, kQuittingMark.data(), kQuittingMark.size(), static_cast<off_t>(idLength_)) !=
        static_cast<ssize_t>(kQuittingMark.size())) {
        TAVO_LOG_WARNING(appLog(), "markQuitting()",
                         fmt::format("Could not note in {} that Pictavo is quitting: {}", file_.string(),
                                     std::strerror(errno)));
    }
}

bool ProfileLock::heldByAnyone() const {
    const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    // A shared lock is refused only while someone holds the exclusive one;
    // taken, it is given back at once.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool ProfileLock::holderQuitting() const {
    // A mark whose writer no longer holds the lock is a leftover: a process
    // that was killed, or one whose id has since gone to another process.
    if (!heldByAnyone()) return false;
    const auto text = lockFileText(file_);
    const auto pid = holderIdIn(text);
    if (!pid || std::string_view(text).substr(text.find('\n') + 1) != kQuittingMark) return false;
    // A new holder rewrites the file just after taking the lock; until then
    // the line may still be that of a process that has ended.
    return ::kill(*pid, 0) == 0 || errno == EPERM;
}

std::optional<pid_t> ProfileLock::holder(std::chrono::milliseconds patience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Only a whole line: the holder may be writing it now.
        if (const auto pid = holderIdIn(lockFileText(file_))) return pid;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // The holder takes the lock, then writes its id: a moment at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace tavo
