#pragma once

// Records, in one order, every fsync and fdatasync this process makes (the
// inode synced) and the marks a test adds, such as a ledger write. The two
// calls are replaced for the whole test program; they pass every call on.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tavo::testing {

struct SyncEntry {
    enum class Kind { sync, mark };
    Kind kind = Kind::sync;
    ino_t inode = 0;
    std::string text;  // the synced path, or the mark
};

class SyncRecorder {
public:
    // Starts recording (and forgets what was recorded before).
    static void start();
    static void stop();
    static void mark(std::string text);
    static std::vector<SyncEntry> entries();
};

}  // namespace tavo::testing
