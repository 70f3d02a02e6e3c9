/*
 * Replaces fsync and fdatasync for the whole test program. While recording is on, each call is
 * noted with its inode and path and then handed to the next definition of that function. start,
 * stop, mark and entries share one list behind one mutex.
 */
#include "tests/pipeline/SyncRecorder.hpp"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <mutex>

namespace tavo::testing {
namespace {

std::mutex& entriesMutex() {
    // Never freed, so a sync during static destruction still finds the mutex and the list.
    static auto* mutex = new std::mutex;
    return *mutex;
}

std::vector<SyncEntry>& recorded() {
    static auto* entries = new std::vector<SyncEntry>;
    return *entries;
}

std::atomic<bool> recording{false};

void note(int fd) {
    if (!recording.load()) return;
    struct stat status {};
    if (::fstat(fd, &status) != 0) return;
    std::array<char, 4096> path{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // If fstat fails nothing is noted; if readlink fails the path is left empty.
    const ssize_t length = ::readlink(link.c_str(), path.data(), path.size() - 1);
    std::lock_guard lock(entriesMutex());
    recorded().push_back(SyncEntry{SyncEntry::Kind::sync, status.st_ino, std::string(path.data(), length > 0 ? length : 0)});
}

using SyncFunction = int (*)(int);

SyncFunction next(const char* name) { return reinterpret_cast<SyncFunction>(::dlsym(RTLD_NEXT, name)); }

}  // namespace

void SyncRecorder::start() {
    std::lock_guard lock(entriesMutex());
    recorded().clear();
    recording = true;
}

void SyncRecorder::stop() { recording = false; }

void SyncRecorder::mark(std::string text) {
    std::lock_guard lock(entriesMutex());
    recorded().push_back(SyncEntry{SyncEntry::Kind::mark, 0, std::move(text)});
}

std::vector<SyncEntry> SyncRecorder::entries() {
    std::lock_guard lock(entriesMutex());
    return recorded();
}

}  // namespace tavo::testing

extern "C" int fsync(int fd) {
    // Resolved on the first call; the call is noted before it runs, so a failing sync is still
    // recorded.
    static const auto real = tavo::testing::next("fsync");
    tavo::testing::note(fd);
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = tavo::testing::next("fdatasync");
    tavo::testing::note(fd);
    return real(fd);
}
