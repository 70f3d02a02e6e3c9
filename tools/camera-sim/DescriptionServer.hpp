#pragma once
// Serves the camera's UPnP device description over HTTP (GET /description.xml).

#include "tools/camera-sim/ServerContext.hpp"
#include "tools/camera-sim/Sockets.hpp"

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace camsim {

std::string deviceDescriptionXml(const CameraProfile& profile);
// The whole HTTP answer to one request text.
std::string httpAnswer(const std::string& request, const CameraProfile& profile);

class DescriptionServer {
public:
    DescriptionServer(const ServerContext& context, std::uint16_t port);
    ~DescriptionServer();
    DescriptionServer(const DescriptionServer&) = delete;
    DescriptionServer& operator=(const DescriptionServer&) = delete;

    std::uint16_t port() const { return port_; }
    void start();
    void closeListener();
    void stop();

private:
    void loop();

    const ServerContext& context_;
    Fd listener_;
    std::mutex mutex_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace camsim
