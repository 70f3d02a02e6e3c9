#pragma once
// Answers SSDP M-SEARCH requests for the camera's imaging service (and
// "ssdp:all") with unicast replies that point at the UPnP description. Listens
// on one UDP address and port, and on the SSDP multicast group when asked; a
// powered-off camera stays silent.

#include "tools/camera-sim/ServerContext.hpp"
#include "tools/camera-sim/Sockets.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace camsim {

inline constexpr const char* kImagingServiceType = "urn:schemas-vuva-com:service:DigitalImaging:1";
inline constexpr const char* kDeviceType = "urn:schemas-upnp-org:device:Basic:1";

// The UUID whose last group is the MAC address, as the camera's USN carries it.
std::string deviceUuid(const std::string& mac);

// The replies to one datagram (empty when it is not an M-SEARCH we answer).
std::vector<std::string> ssdpReplies(const std::string& request, const std::string& location, const std::string& mac);

class SsdpResponder {
public:
    // multicast: also join 239.255.255.250:1900 on the interface of the
    // context's address, as a camera on a LAN does.
    SsdpResponder(const ServerContext& context, std::uint16_t port, std::uint16_t httpPort, bool multicast = false);
    ~SsdpResponder();
    SsdpResponder(const SsdpResponder&) = delete;
    SsdpResponder& operator=(const SsdpResponder&) = delete;

    std::uint16_t port() const { return port_; }
    void start();
    void stop();

private:
    void loop();

    const ServerContext& context_;
    Fd socket_;
    Fd multicast_;
    std::uint16_t port_ = 0;
    std::string location_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace camsim
