#pragma once

// Small servers on 127.0.0.1 that tests run: a listener, a port that refuses,
// a port that never answers, and an HTTP server with a scripted answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace tavo::testing {

inline int boundSocket(int type, std::uint16_t port = 0) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    return fd;
}

inline std::uint16_t localPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

// A TCP listener that accepts nothing itself (the kernel completes handshakes).
struct Listener {
    int fd;
    std::uint16_t port;
    explicit Listener(int backlog = 16) : fd(boundSocket(SOCK_STREAM)) {
        ::listen(fd, backlog);
        port = localPort(fd);
    }
    ~Listener() { ::close(fd); }
};

// A loopback port where nothing listens: connections are refused.
inline std::uint16_t refusingPort() {
    const int fd = boundSocket(SOCK_STREAM);
    const std::uint16_t port = localPort(fd);
    ::close(fd);
    return port;
}

// A listener whose accept queue is full, so the kernel drops further SYNs:
// a connection attempt there hears nothing until its own deadline.
struct SilentPort {
    Listener listener{0};
    std::vector<int> fillers;
    std::uint16_t port = listener.port;
    SilentPort() {
        for (int i = 0; i < 4; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(port);
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            fillers.push_back(fd);
        }
        ::usleep(50 * 1000);  // let the fillers take the queue
    }
    ~SilentPort() {
        for (int fd : fillers) ::close(fd);
    }
};

// Serves each connection with `respond(request) -> bytes to send`; an empty
// answer holds the connection open without a word until the server stops.
class HTTPServer {
public:
    using Responder = std::function<std::string(const std::string& request)>;
    explicit HTTPServer(Responder respond) : listener_(16), respond_(std::move(respond)) {
        thread_ = std::thread([this] { run(); });
    }
    ~HTTPServer() {
        stop_ = true;
        thread_.join();
    }
    std::uint16_t port() const { return listener_.port; }
    int connections() const { return connections_; }

private:
    void run() {
        while (!stop_) {
            pollfd p{listener_.fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept(listener_.fd, nullptr, nullptr);
            if (client < 0) continue;
            ++connections_;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                pollfd c{client, POLLIN, 0};
                if (::poll(&c, 1, 1000) <= 0) break;
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
            }
            const std::string answer = respond_(request);
            if (answer.empty()) {
                while (!stop_) ::usleep(20 * 1000);
            } else {
                std::size_t sent = 0;
                while (sent < answer.size()) {
                    const ssize_t n = ::send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    sent += static_cast<std::size_t>(n);
                }
            }
            ::close(client);
        }
    }

    Listener listener_;
    Responder respond_;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread thread_;
};

}  // namespace tavo::testing
