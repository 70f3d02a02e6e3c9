#include "Pictavo/ProfileLock.hpp"

#include "Pictavo/PictavoLog.hpp"
#include "ImportPipeline/SQLiteImportLedger.hpp"
#include "TavoLogging/AppLogger.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>
#include <thread>

namespace tavo {

namespace fs = std::filesystem;

ProfileLock::ProfileLock(fs::path file) : file_(std::move(file)) {}

ProfileLock::~ProfileLock() {
    if (fd_ >= 0) ::close(fd_);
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
    }
    return true;
}

std::optional<pid_t> ProfileLock::holder(std::chrono::milliseconds patience) const {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        const int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0) {
            char text[32] = {};
            const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
            ::close(fd);
            pid_t pid = 0;
            // Only a whole line: the holder may be writing it now.
            const char* end = n > 0 ? static_cast<const char*>(std::memchr(text, '\n', static_cast<std::size_t>(n))) : nullptr;
            if (end != nullptr && std::from_chars(text, end, pid).ptr == end && pid > 0) return pid;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        // The holder takes the lock, then writes its id: a moment at most.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace tavo
