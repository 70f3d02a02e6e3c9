#pragma once
// A tiny HTTP server on 127.0.0.1 that answers every GET with one fixed body,
// for device-description fetches in tests.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace ptpip::plugin::testing {

class LoopbackHttpServer {
public:
    LoopbackHttpServer(std::string body, int status = 200);
    ~LoopbackHttpServer();
    std::uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/description.xml") const;

private:
    void serve();

    std::string body_;
    int status_;
    int listenFd_ = -1;
    int stopFd_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

} // namespace ptpip::plugin::testing
