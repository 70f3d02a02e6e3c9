#pragma once
// PTP/IP straight over TCP, without SSH, so that an independent PTP/IP client
// can read the same card.

#include "tools/camera-sim/PtpIpStream.hpp"
#include "tools/camera-sim/ServerContext.hpp"
#include "tools/camera-sim/Sockets.hpp"

#include <atomic>
#include <list>
#include <mutex>
#include <set>
#include <thread>

namespace camsim {

class PlainPtpIpServer {
public:
    PlainPtpIpServer(const ServerContext& context, std::uint16_t port);
    ~PlainPtpIpServer();
    PlainPtpIpServer(const PlainPtpIpServer&) = delete;
    PlainPtpIpServer& operator=(const PlainPtpIpServer&) = delete;

    std::uint16_t port() const { return port_; }
    void start();
    // Power off: stop accepting and cut every open connection.
    void closeAll();
    void stop();

private:
    void acceptLoop();
    void serve(int fd);

    const ServerContext& context_;
    PtpIpConnectionRegistry registry_;
    Fd listener_;
    std::mutex mutex_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptThread_;
    std::list<std::thread> connections_;
    std::set<int> openFds_;
};

} // namespace camsim
