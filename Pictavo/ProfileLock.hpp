#pragma once

// One engine per profile. Whoever runs the engine on a profile's ledger holds
// an advisory lock (flock) on "pictavo.lock" beside it for its whole life, and
// keeps its process id in the file so that a later start can name it; once it
// is quitting it adds the line "quitting", so that a later start from any
// runtime folder waits for it to end instead of giving up. The mark counts only
// while the lock is held, and an orderly end empties the file. The kernel drops
// the lock with the process that held it, so a lock left by a process that
// died never blocks a start.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>

namespace tavo {

class ProfileLock {
public:
    // `file`: the lock file (created 0600 when missing); nothing is locked yet.
    explicit ProfileLock(std::filesystem::path file);
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    // "pictavo.lock" in the folder of the ledger's default file.
    static std::filesystem::path defaultFile();

    // Takes the lock without waiting and writes this process's id into the
    // file. False when another process holds it. A file that cannot be opened
    // leaves nothing to share: that is logged and counts as held.
    bool tryHold();

    // The process id that the holder wrote, waiting up to `patience` for a
    // holder that has just taken the lock to write it; none when none came.
    std::optional<pid_t> holder(std::chrono::milliseconds patience = std::chrono::seconds(2)) const;

    // Held: says in the file that this process is quitting (once; it stays so).
    void markQuitting();
    // Whether someone holds the lock, and the holder that the file names says
    // it is quitting and still lives. A mark whose process holds no lock any
    // more (killed, its id since reused) counts for nothing.
    bool holderQuitting() const;

    const std::filesystem::path& file() const { return file_; }

private:
    // Whether some process holds the lock now, asked without waiting.
    bool heldByAnyone() const;

    std::filesystem::path file_;
    int fd_ = -1;
    // The length of the process id line this process wrote, once it holds the lock.
    std::size_t idLength_ = 0;
};

}  // namespace tavo
