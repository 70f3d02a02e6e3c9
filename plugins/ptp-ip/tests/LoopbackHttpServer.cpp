/*
 * Serves one fixed HTTP reply on a kernel-chosen loopback port for tests. The constructor binds
 * and listens, then starts a thread running serve; the destructor signals an eventfd, joins the
 * thread and closes both descriptors. Each connection gets the same status and body whatever was
 * asked for, and is then closed.
 */
#include "plugins/ptp-ip/tests/LoopbackHttpServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ptpip::plugin::testing {

LoopbackHttpServer::LoopbackHttpServer(std::string body, int status) : body_(std::move(body)), status_(status) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listenFd_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    // Port 0 was bound, so the kernel picked the port; getsockname reads it back for url.
    port_ = ntohs(address.sin_port);
    stopFd_ = ::eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    const std::uint64_t one = 1;
    // Writing 1 makes the eventfd readable, which wakes the poll in serve so the thread returns
    // and can be joined.
    [[maybe_unused]] auto n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
    ::close(listenFd_);
    ::close(stopFd_);
}

std::string LoopbackHttpServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackHttpServer::serve() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        ::poll(fds, 2, -1);
        // A stop signal wins over a pending connection.
        if (fds[1].revents != 0)
            return;
        const int client = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::string request;
        char buffer[2048];
        // Reads only until the blank line that ends the headers; a request body is ignored, and
        // EOF or an error ends the read early.
        while (request.find("\r\n\r\n") == std::string::npos) {
            const auto n = ::read(client, buffer, sizeof buffer);
            if (n <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        // Content-Length and Connection: close tell the client where the body ends; the reason
        // phrase is always "X".
        const std::string response = "HTTP/1.1 " + std::to_string(status_) + " X\r\nContent-Type: text/xml\r\n" +
                                     "Content-Length: " + std::to_string(body_.size()) +
                                     "\r\nConnection: close\r\n\r\n" + body_;
        [[maybe_unused]] auto written = ::write(client, response.data(), response.size());
        ::close(client);
    }
}

} // namespace ptpip::plugin::testing
