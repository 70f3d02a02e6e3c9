/*
 * Answers HTTP requests for the camera's UPnP device description. deviceDescriptionXml() builds
 * the document from the profile with each text field escaped, and httpAnswer() wraps it, or a 404,
 * in a complete response. The server owns one listening socket, which loop() polls in 100 ms turns
 * on its own thread, serving one client at a time. closeListener() may run on another thread, so
 * mutex_ guards listener_ and loop() re-reads the descriptor every turn.
 */
#include "tools/camera-sim/DescriptionServer.hpp"

#include "tools/camera-sim/SsdpResponder.hpp"

#include <sys/socket.h>
#include <unistd.h>

namespace camsim {
namespace {

// Replaces the five XML special characters, so a profile name containing "&" or "<" cannot break
// the document.
std::string escapeXml(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

} // namespace

std::string deviceDescriptionXml(const CameraProfile& p) {
    return "<?xml version=\"1.0\"?>\n"
           "<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\n"
           "  <specVersion><major>1</major><minor>0</minor></specVersion>\n"
           "  <device>\n"
           "    <deviceType>" + std::string(kDeviceType) + "</deviceType>\n"
           "    <friendlyName>" + escapeXml(p.friendlyName) + "</friendlyName>\n"
           "    <manufacturer>" + escapeXml(p.manufacturer) + "</manufacturer>\n"
           "    <modelDescription>Vuva Digital Camera</modelDescription>\n"
           "    <modelName>" + escapeXml(p.model) + "</modelName>\n"
           "    <serialNumber>" + escapeXml(p.serialNumber) + "</serialNumber>\n"
           "    <UDN>uuid:" + deviceUuid(p.mac) + "</UDN>\n"
           "    <serviceList>\n"
           "      <service>\n"
           "        <serviceType>" + std::string(kImagingServiceType) + "</serviceType>\n"
           "        <serviceId>urn:schemas-vuva-com:serviceId:DigitalImaging</serviceId>\n"
           "        <SCPDURL>/DigitalImaging.xml</SCPDURL>\n"
           "        <controlURL>/upnp/control/DigitalImaging</controlURL>\n"
           "        <eventSubURL></eventSubURL>\n"
           "      </service>\n"
           "    </serviceList>\n"
           "  </device>\n"
           "</root>\n";
}

std::string httpAnswer(const std::string& request, const CameraProfile& profile) {
    // Only a request starting exactly with this GET line matches; a query string, another path or
    // HEAD gets the 404 answer.
    const bool found = request.rfind("GET /description.xml ", 0) == 0 || request.rfind("GET /description.xml\r", 0) == 0;
    const std::string body = found ? deviceDescriptionXml(profile) : std::string("not found\n");
    return std::string(found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
           (found ? "Content-Type: text/xml; charset=\"utf-8\"\r\n" : "Content-Type: text/plain\r\n") +
           "Content-Length: " + std::to_string(body.size()) + "\r\n" + "Connection: close\r\n\r\n" + body;
}

DescriptionServer::DescriptionServer(const ServerContext& context, std::uint16_t port) : context_(context) {
    listener_ = listenTcp(context_.address, port);
    // The port is read back from the socket rather than copied from the argument.
    port_ = localPort(listener_.get());
}

DescriptionServer::~DescriptionServer() { stop(); }

void DescriptionServer::start() { thread_ = std::thread([this] { loop(); }); }

void DescriptionServer::closeListener() {
    std::lock_guard lock(mutex_);
    // shutdown() stops the listening at once, even while a poll still holds the socket.
    if (listener_) ::shutdown(listener_.get(), SHUT_RDWR);
    listener_.reset();
}

void DescriptionServer::stop() {
    stopping_.store(true);
    // The loop notices stopping_ within one 100 ms poll, so the join waits at most about that long
    // plus any client being served.
    if (thread_.joinable()) thread_.join();
    closeListener();
}

void DescriptionServer::loop() {
    while (!stopping_.load() && !context_.state.stopping()) {
        int listenFd;
        {
            std::lock_guard lock(mutex_);
            listenFd = listener_.get();
        }
        // A closed listener ends the loop for good, even when stop was not asked for.
        if (listenFd < 0) return;
        if (!waitReadable(listenFd, 100)) continue;
        Fd client(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!client) continue;
        // One short request per connection; anything slow or large is dropped.
        std::string request;
        char buffer[2048];
        // Reading ends at the blank line after the headers, at 8192 bytes, after 2 s of silence or
        // on close; an incomplete request still gets an answer, usually the 404.
        while (request.size() < 8192 && request.find("\r\n\r\n") == std::string::npos) {
            if (!waitReadable(client.get(), 2000)) break;
            const ssize_t n = ::recv(client.get(), buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string answer = httpAnswer(request, context_.profile);
        sendAll(client.get(), std::span(reinterpret_cast<const std::uint8_t*>(answer.data()), answer.size()));
    }
}

} // namespace camsim
