/*
 * Wraps the POSIX calls the listeners need. bound() creates and binds the IPv4 socket that
 * listenTcp and bindUdp both use, and Fd closes a descriptor when its owner goes away. localPort,
 * waitReadable and sendAll handle port lookup, timed waits and complete writes.
 */
#include "tools/camera-sim/Sockets.hpp"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace camsim {
namespace {

sockaddr_in addressOf(const std::string& address, std::uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // inet_pton returns 1 only for a dotted IPv4 literal, so a host name such as "localhost" or an
    // IPv6 address throws.
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) throw SocketError("not an IPv4 address: " + address);
    return sa;
}

Fd bound(int type, const std::string& address, std::uint16_t port) {
    Fd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
    if (!fd) throw SocketError(std::string("socket: ") + std::strerror(errno));
    // SO_REUSEADDR lets a restarted simulator bind a port whose old connections still linger in
    // TIME_WAIT.
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const sockaddr_in sa = addressOf(address, port);
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0)
        throw SocketError("cannot bind " + address + ":" + std::to_string(port) + ": " + std::strerror(errno));
    return fd;
}

} // namespace

// The self check keeps x = std::move(x) from closing the descriptor it would then keep.
Fd& Fd::operator=(Fd&& o) noexcept {
    if (this != &o) {
        reset();
        fd_ = o.release();
    }
    return *this;
}

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Fd listenTcp(const std::string& address, std::uint16_t port) {
    Fd fd = bound(SOCK_STREAM, address, port);
    // A camera answers each request at once; with Nagle's algorithm a reply
    // written in two parts waits for the peer's delayed acknowledgement (40 ms
    // on Linux) before its second part leaves. Accepted sockets inherit this.
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::listen(fd.get(), 16) != 0) throw SocketError(std::string("listen: ") + std::strerror(errno));
    return fd;
}

Fd bindUdp(const std::string& address, std::uint16_t port) { return bound(SOCK_DGRAM, address, port); }

std::uint16_t localPort(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // On failure the result is 0, the same value that means any free port; after binding port 0
    // this reads back the port the kernel chose.
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

bool waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    const int rc = ::poll(&p, 1, timeoutMs);
    // A poll error counts as not readable, the same as a timeout.
    return rc > 0;
}

bool sendAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // An interrupted send is retried; any other error, or a send of zero bytes, ends the write
        // as a lost peer.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace camsim
