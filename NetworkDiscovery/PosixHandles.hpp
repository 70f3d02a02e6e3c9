#pragma once

// Small helpers the discovery code shares around POSIX sockets and files.

#include <unistd.h>

#include <cerrno>

namespace tavo::discovery {

// Owns one descriptor and closes it when it goes; never copied where used.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// A value strerror has no name for is no POSIX code.
inline int knownErrno(int value) { return (value > 0 && value < 4096) ? value : EIO; }

}  // namespace tavo::discovery
