/*
 * Serves PTP/IP over plain TCP. acceptLoop runs on its own thread, and each accepted socket gets a
 * thread running serve. serve feeds the received bytes into a PtpIpStream, whose outgoing packets
 * pass through a FaultyWriter. All sockets share one PtpIpConnectionRegistry, so a command channel
 * and its event channel on two sockets can find each other. mutex_ guards the listener, the open
 * descriptors and the thread list. closeAll shuts the sockets down so that waiting threads wake;
 * stop then joins the accept thread before the connection threads.
 */
#include "tools/camera-sim/PlainPtpIpServer.hpp"

#include "plugins/ptp-ip/wire/ByteWriter.hpp"
#include "tools/camera-sim/FaultyWriter.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace camsim {
namespace {

class SocketWriter : public PacketWriter {
public:
    explicit SocketWriter(int fd) : fd_(fd) {}
    bool write(std::span<const std::uint8_t> bytes) override { return sendAll(fd_, bytes); }

private:
    int fd_;
};

bool peerClosed(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    // Polls with zero timeout. A read-side hangup, a hangup or an error means the host has gone,
    // which lets a stalled FaultyWriter release the link.
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

} // namespace

PlainPtpIpServer::PlainPtpIpServer(const ServerContext& context, std::uint16_t port)
    : context_(context), registry_([this] { return context_.makeResponder(); }) {
    listener_ = listenTcp(context_.address, port);
    port_ = localPort(listener_.get());
}

PlainPtpIpServer::~PlainPtpIpServer() { stop(); }

void PlainPtpIpServer::start() { acceptThread_ = std::thread([this] { acceptLoop(); }); }

void PlainPtpIpServer::closeAll() {
    std::lock_guard lock(mutex_);
    // shutdown() stops the listening at once, even while a poll still holds the socket.
    if (listener_) ::shutdown(listener_.get(), SHUT_RDWR);
    listener_.reset();
    for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
}

void PlainPtpIpServer::stop() {
    // The flag is set before joining, so the accept loop ends within one 100 ms wait.
    stopping_.store(true);
    if (acceptThread_.joinable()) acceptThread_.join();
    closeAll();
    std::list<std::thread> connections;
    {
        std::lock_guard lock(mutex_);
        // The thread list is swapped out under the lock, so no thread is joined while the mutex is
        // held. A finishing serve needs that mutex to erase its descriptor.
        connections.swap(connections_);
    }
    for (auto& t : connections)
        if (t.joinable()) t.join();
}

void PlainPtpIpServer::acceptLoop() {
    while (!stopping_.load() && !context_.state.stopping()) {
        int listenFd;
        {
            std::lock_guard lock(mutex_);
            listenFd = listener_.get();
        }
        // closeAll resets the listener, which ends the loop here.
        if (listenFd < 0) return;
        // Waits without the lock for at most 100 ms, so closeAll is never blocked for long and the
        // stop flags are checked every round.
        if (!waitReadable(listenFd, 100)) continue;
        std::lock_guard lock(mutex_);
        // Checked again under the lock, because closeAll may have reset the listener during the
        // wait.
        if (!listener_) return;
        const int fd = ::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // The descriptor is recorded under the same lock as the thread, so a later closeAll shuts
        // it down.
        openFds_.insert(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

void PlainPtpIpServer::serve(int fd) {
    {
        SocketWriter raw(fd);
        FaultyWriter faulty(
            raw, context_.faults, context_.state, [fd] { ::shutdown(fd, SHUT_RDWR); }, [fd] { return peerClosed(fd); });
        PtpIpStream stream(registry_, faulty, ptpip::latin1ToUtf16(context_.profile.friendlyName),
                           [fd] { ::shutdown(fd, SHUT_RDWR); });
        std::vector<std::uint8_t> buffer(256 * 1024);
        while (!stopping_.load() && !context_.state.stopping() && !context_.state.poweredOff()) {
            if (!waitReadable(fd, 100)) continue;
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            if (!stream.onBytes(std::span(buffer.data(), static_cast<std::size_t>(n)))) break;
        }
    }
    std::lock_guard lock(mutex_);
    // Removed from the set and closed under the mutex, so closeAll never shuts down a descriptor
    // number that has already been closed here.
    openFds_.erase(fd);
    ::close(fd);
}

} // namespace camsim
