/*
 * Answers SSDP search datagrams for the simulated camera. ssdpReplies maps the request text to
 * reply strings and uses deviceUuid to derive the USN from the MAC. SsdpResponder owns the sockets
 * and a thread whose loop passes each received datagram through ssdpReplies and sends the replies
 * back to the sender. stop, which the destructor also runs, sets a flag that the loop checks
 * between polls and then joins the thread.
 */
#include "tools/camera-sim/SsdpResponder.hpp"

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <netinet/in.h>
#include <sstream>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

namespace camsim {
namespace {

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

std::string trim(const std::string& s) {
    // Strips the carriage return that getline leaves on CRLF lines, so names and values compare
    // cleanly; a line of only blanks becomes empty.
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string reply(const std::string& st, const std::string& usn, const std::string& location) {
    return "HTTP/1.1 200 OK\r\n"
           "CACHE-CONTROL: max-age=1800\r\n"
           "EXT:\r\n"
           "LOCATION: " + location + "\r\n"
           "SERVER: Linux/6.1 UPnP/1.0 vuva-camera-sim/1.0\r\n"
           "ST: " + st + "\r\n"
           "USN: " + usn + "\r\n"
           "\r\n";
}

} // namespace

std::string deviceUuid(const std::string& mac) {
    std::string hex;
    for (char c : mac)
        if (std::isxdigit(static_cast<unsigned char>(c))) hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    // Keeps the MAC's hex digits in lowercase and forces exactly twelve of them:
    // "AA:BB:CC:DD:EE:FF" gives aabbccddeeff, a short "AB:CD" is padded to abcd00000000, and extra
    // digits are cut off.
    hex.resize(12, '0');
    return "00000000-0000-1010-8000-" + hex;
}

std::vector<std::string> ssdpReplies(const std::string& request, const std::string& location, const std::string& mac) {
    std::istringstream lines(request);
    std::string line;
    // rfind at position 0 is a prefix test on the upper-cased first line, so "m-search * http/1.1"
    // is accepted and any other method is ignored.
    if (!std::getline(lines, line) || upper(trim(line)).rfind("M-SEARCH * HTTP/1.1", 0) != 0) return {};
    std::string st, man;
    while (std::getline(lines, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // Header names match in any case while values stay as sent; a repeated header keeps its
        // last value.
        const std::string name = upper(trim(line.substr(0, colon)));
        const std::string value = trim(line.substr(colon + 1));
        if (name == "ST") st = value;
        if (name == "MAN") man = value;
    }
    // MAN must be this text exactly, quotes included, or nothing is answered.
    if (man != "\"ssdp:discover\"") return {};
    const std::string uuid = "uuid:" + deviceUuid(mac);
    std::vector<std::string> out;
    // ssdp:all yields four replies, one per advertised target; a known type or the device's own
    // uuid yields one; any other ST yields none.
    if (st == "ssdp:all") {
        out.push_back(reply("upnp:rootdevice", uuid + "::upnp:rootdevice", location));
        out.push_back(reply(uuid, uuid, location));
        out.push_back(reply(kDeviceType, uuid + "::" + kDeviceType, location));
        out.push_back(reply(kImagingServiceType, uuid + "::" + kImagingServiceType, location));
    } else if (st == kImagingServiceType || st == kDeviceType || st == "upnp:rootdevice") {
        out.push_back(reply(st, uuid + "::" + st, location));
    } else if (st == uuid) {
        out.push_back(reply(st, uuid, location));
    }
    return out;
}

SsdpResponder::SsdpResponder(const ServerContext& context, std::uint16_t port, std::uint16_t httpPort, bool multicast)
    : context_(context) {
    socket_ = bindUdp(context_.address, port);
    // Read back from the bound socket, so asking for port 0 still reports the real port.
    port_ = localPort(socket_.get());
    if (multicast) {
        // Bound to the group address, the socket sees only the group's traffic.
        multicast_ = bindUdp("239.255.255.250", 1900);
        ip_mreq membership{};
        ::inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
        ::inet_pton(AF_INET, context_.address.c_str(), &membership.imr_interface);
        if (::setsockopt(multicast_.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
            throw SocketError("cannot join the SSDP group on " + context_.address + ": " + std::strerror(errno));
    }
    // The location is fixed at construction, so httpPort must already be the port the description
    // server listens on.
    location_ = "http://" + context_.address + ":" + std::to_string(httpPort) + "/description.xml";
}

SsdpResponder::~SsdpResponder() { stop(); }

void SsdpResponder::start() { thread_ = std::thread([this] { loop(); }); }

void SsdpResponder::stop() {
    stopping_.store(true);
    if (thread_.joinable()) thread_.join();
}

void SsdpResponder::loop() {
    std::vector<char> buffer(8192);
    // The 100 ms poll timeout limits how long stop() or a stopping camera waits for the loop to
    // notice.
    while (!stopping_.load() && !context_.state.stopping()) {
        pollfd fds[2] = {{socket_.get(), POLLIN, 0}, {multicast_.get(), POLLIN, 0}};
        if (::poll(fds, multicast_ ? 2 : 1, 100) <= 0) continue;
        for (const auto& p : fds) {
            if (p.fd < 0 || !(p.revents & POLLIN)) continue;
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(p.fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            // A powered-off camera still reads each datagram, so none pile up in the socket, but
            // it sends no reply.
            if (n <= 0 || context_.state.poweredOff()) continue;
            // Replies go out unicast from the camera's own socket.
            for (const auto& r : ssdpReplies(std::string(buffer.data(), static_cast<std::size_t>(n)), location_, context_.profile.mac))
                ::sendto(socket_.get(), r.data(), r.size(), 0, reinterpret_cast<const sockaddr*>(&from), fromLength);
        }
    }
}

} // namespace camsim
