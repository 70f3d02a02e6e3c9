#pragma once
// Small POSIX socket helpers for the simulated camera's listeners.

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace camsim {

class SocketError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Owns a file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    Fd& operator=(Fd&& o) noexcept;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset();
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A TCP listener on address:port (0 = any free port).
Fd listenTcp(const std::string& address, std::uint16_t port);
Fd bindUdp(const std::string& address, std::uint16_t port);
std::uint16_t localPort(int fd);
// Waits up to timeoutMs for fd to become readable; false on timeout.
bool waitReadable(int fd, int timeoutMs);
// Writes everything (no SIGPIPE); false when the peer is gone.
bool sendAll(int fd, std::span<const std::uint8_t> bytes);

} // namespace camsim
