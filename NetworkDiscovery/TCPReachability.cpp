/*
 * Tests whether a TCP port on a host accepts a connection, using a non-blocking connect that is
 * waited on with poll against a steady-clock deadline, and sorts the result into open, refused or
 * unreachable. check wraps attempt with a timed debug line, and isOpen reduces check to a bool.
 * The socket is held by a FileDescriptor and the resolver result by a unique_ptr, so each return
 * path releases both.
 */
#include "NetworkDiscovery/TCPReachability.hpp"
#include "NetworkDiscovery/PosixHandles.hpp"

#include "NetworkDiscovery/DiscoveryLog.hpp"
#include "TavoLogging/Duration.hpp"

#include <fmt/format.h>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace tavo {

std::string_view caseName(TCPProbeResult result) {
    switch (result) {
        case TCPProbeResult::open: return "open";
        case TCPProbeResult::refused: return "refused";
        case TCPProbeResult::unreachable: return "unreachable";
    }
    // Reached only for a value outside the three enumerators.
    return "unreachable";
}

namespace {

using discovery::FileDescriptor;

TCPProbeResult classify(int error) {
    if (error == 0) return TCPProbeResult::open;
    // A reset, like a refusal, means something at the address answered.
    if (error == ECONNREFUSED || error == ECONNRESET) return TCPProbeResult::refused;
    return TCPProbeResult::unreachable;
}

}  // namespace

TCPProbeResult TCPReachability::check(const std::string& host, std::uint16_t port, Seconds timeout) {
    const auto start = std::chrono::steady_clock::now();
    const TCPProbeResult outcome = attempt(host, port, timeout);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    TAVO_LOG_DEBUG(discovery::tcpLogger(), "check(host:port:timeout:)",
                   fmt::format("{}:{} {} in {}, timeout {}", host, port, caseName(outcome), logDescription(elapsed),
                               logDescription(timeout)));
    return outcome;
}

bool TCPReachability::isOpen(const std::string& host, std::uint16_t port, Seconds timeout) {
    return check(host, port, timeout) == TCPProbeResult::open;
}

TCPProbeResult TCPReachability::attempt(const std::string& host, std::uint16_t port, Seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::max(timeout, Seconds(0)));
    if (port == 0) {
        TAVO_LOG_WARNING(discovery::tcpLogger(), "attempt(host:port:timeout:)",
                         fmt::format("{}: port {} is not a valid TCP port; treating as unreachable", host, port));
        return TCPProbeResult::unreachable;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    // AF_UNSPEC lets a name resolve to IPv4 or IPv6; a failed resolution counts as unreachable.
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
        return TCPProbeResult::unreachable;
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);

    // Only the first resolved address is tried.
    FileDescriptor socket{::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP)};
    if (socket.fd < 0) return TCPProbeResult::unreachable;
    // A non-blocking connect can succeed at once, for example to a local address.
    if (::connect(socket.fd, found->ai_addr, found->ai_addrlen) == 0) return TCPProbeResult::open;
    // EINPROGRESS means the handshake is under way. Any other errno is classified directly, so an
    // immediate ECONNREFUSED gives refused.
    if (errno != EINPROGRESS) return classify(errno);

    for (;;) {
        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) return TCPProbeResult::unreachable;
        pollfd descriptor{socket.fd, POLLOUT, 0};
        // One extra millisecond offsets the truncation of the remaining time, so the wait does not
        // end just short of the deadline. The cap keeps the value within int.
        const int ready = ::poll(&descriptor, 1, static_cast<int>(std::min<long long>(remaining.count() + 1, 1 << 30)));
        // An interrupted poll is retried with the time left.
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return TCPProbeResult::unreachable;
        if (ready == 0) continue;  // the loop re-reads the clock and ends at the deadline
        int error = 0;
        socklen_t length = sizeof error;
        // Once the socket is writable, SO_ERROR holds the connect's outcome: zero on success,
        // otherwise the errno it failed with.
        if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return TCPProbeResult::unreachable;
        return classify(error);
    }
}

}  // namespace tavo
