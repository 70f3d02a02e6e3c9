/*
 * Tests SsdpCameraFinder in two ways: its static helpers get fixed strings, and its search() runs
 * end to end against loopback fakes. The helpers covered are the search request text, reply header
 * parsing, MAC from a USN, description parsing, the LOCATION host check and the environment
 * destination. In the end-to-end tests a LoopbackHttpServer serves a description built by
 * description(), and a LoopbackSsdpResponder answers each M-SEARCH with replyFor() pointing at
 * that server's URL. Each finder is declared after the fakes it talks to, so it is destroyed
 * before them.
 */
#include "plugins/ptp-ip/SsdpCameraFinder.hpp"
#include "plugins/ptp-ip/tests/LoopbackHttpServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace ptpip::plugin;
using ptpip::plugin::testing::LoopbackHttpServer;

namespace {

// Builds a minimal UPnP device description whose UDN carries the same uuid as the USN in
// replyFor(); only manufacturer and modelName vary between tests.
std::string description(const std::string& manufacturer, const std::string& model) {
    return "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<friendlyName>Studio camera</friendlyName><manufacturer>" +
           manufacturer + "</manufacturer><modelName>" + model +
           "</modelName><UDN>uuid:00000000-0000-1010-8000-0A1B2C3D4E5F</UDN></device></root>";
}

// Answers every M-SEARCH that reaches it with the reply text made for it.
class LoopbackSsdpResponder {
public:
    explicit LoopbackSsdpResponder(std::string reply) : reply_(std::move(reply)) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    // Sets stop_ and joins before closing the socket, so the thread never polls or sends on a
    // closed descriptor; the join waits for the current poll of at most 20 ms to end.
    ~LoopbackSsdpResponder() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    std::uint16_t port() const { return port_; }
    int searches() const { return searches_; }
    std::string lastRequest() const { return lastRequest_; }

private:
    void serve() {
        char buffer[2048];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms timeout lets the loop see stop_ even with no traffic; timeouts and poll
            // errors both just loop again.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const auto n = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n <= 0)
                continue;
            // Every datagram counts as one search whatever it contains, and the reply goes back to
            // the sender's own address and port.
            lastRequest_.assign(buffer, static_cast<std::size_t>(n));
            ++searches_;
            ::sendto(fd_, reply_.data(), reply_.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    std::string reply_;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> searches_{0};
    std::string lastRequest_;
    std::thread thread_;
};

// A 200 reply carrying the vendor search target and a USN whose last uuid group is the one
// ReadsTheMacFromTheUsn expects to give 0A:1B:2C:3D:4E:5F.
std::string replyFor(const std::string& location) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: " + location +
           "\r\nST: urn:schemas-vuva-com:service:DigitalImaging:1\r\n"
           "USN: uuid:00000000-0000-1010-8000-0A1B2C3D4E5F::urn:schemas-vuva-com:service:DigitalImaging:1\r\n\r\n";
}

} // namespace

TEST(SsdpCameraFinder, BuildsTheVendorSearchRequest) {
    const std::string request = SsdpCameraFinder::searchRequest(kVendorSearchTarget, 2);
    // Pins the exact length of the request built with 2 as the second argument, so any change to a
    // header's text, order or line endings shows up here.
    EXPECT_EQ(request.size(), 131u);
    EXPECT_EQ(request.rfind("M-SEARCH * HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(request.find("ST: urn:schemas-vuva-com:service:DigitalImaging:1\r\n"), std::string::npos);
}

TEST(SsdpCameraFinder, ParsesOnlySuccessfulReplies) {
    // The reply has a lowercase status line, a space before a colon, an empty header name, a line
    // without a colon and a bare LF ending; only LOCATION and USN survive, keyed in upper case
    // with trimmed values.
    const auto headers = SsdpCameraFinder::parseReply("http/1.1 200 OK\r\nlocation : http://a:1/d.xml\r\n:x\r\nnocolon\r\nUSN: u\n\r\n");
    ASSERT_TRUE(headers);
    EXPECT_EQ(headers->at("LOCATION"), "http://a:1/d.xml");
    EXPECT_EQ(headers->at("USN"), "u");
    EXPECT_EQ(headers->size(), 2u);
    // A non-200 status, a NOTIFY request line and empty input each give no result at all, not an
    // empty map.
    EXPECT_FALSE(SsdpCameraFinder::parseReply("HTTP/1.1 404 Not Found\r\n\r\n"));
    EXPECT_FALSE(SsdpCameraFinder::parseReply("NOTIFY * HTTP/1.1\r\n\r\n"));
    EXPECT_FALSE(SsdpCameraFinder::parseReply(""));
}

TEST(SsdpCameraFinder, ReadsTheMacFromTheUsn) {
    struct Case {
        const char* usn;
        bool found;
    };
    // Accepted cases use either case in the uuid prefix and the hex digits; rejected ones drop the
    // fourth group, cut the last group to five digits, or put non-hex characters in it.
    const Case cases[] = {
        {"uuid:00000000-0000-1010-8000-0A1B2C3D4E5F::upnp:rootdevice", true},
        {"UUID:00000000-0000-1010-8000-0a1b2c3d4e5f", true},
        {"uuid:00000000-0000-1010-0A1B2C3D4E5F", false},
        {"uuid:00000000-0000-1010-8000-0A1B2C3D4E5", false},
        {"uuid:00000000-0000-1010-8000-0A1B2C3D4EZZ", false},
        {"no uuid here", false},
    };
    for (const auto& c : cases) {
        const auto mac = SsdpCameraFinder::macFromUsn(c.usn);
        EXPECT_EQ(mac.has_value(), c.found) << c.usn;
        if (mac) {
            EXPECT_EQ(*mac, (std::array<std::uint8_t, 6>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
        }
    }
}

TEST(SsdpCameraFinder, ParsesTheDeviceDescription) {
    const auto parsed = SsdpCameraFinder::parseDescription(description("Vuva Corporation", "VCE-7M4"));
    EXPECT_EQ(parsed.manufacturer, "Vuva Corporation");
    EXPECT_EQ(parsed.modelName, "VCE-7M4");
    EXPECT_EQ(parsed.friendlyName, "Studio camera");
    EXPECT_EQ(parsed.udn, "uuid:00000000-0000-1010-8000-0A1B2C3D4E5F");
    // An unclosed modelName and no manufacturer element leave manufacturer unset instead of
    // failing the whole parse.
    const auto broken = SsdpCameraFinder::parseDescription("<root><device><modelName>x</device>");
    EXPECT_FALSE(broken.manufacturer);
    // The DOCTYPE declares an external entity naming a local file; the expectation fails if the
    // parser substitutes text equal to "root" into manufacturer.
    const auto withEntity = SsdpCameraFinder::parseDescription(
        "<!DOCTYPE root [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><root><device><manufacturer>&x;</manufacturer></device></root>");
    EXPECT_NE(withEntity.manufacturer.value_or(""), "root");
}

// A reply's LOCATION is fetched only when it is plain http on the device
// that replied: anything else would let any device send the program anywhere.
TEST(SsdpCameraFinder, FetchesDescriptionsOnlyFromTheResponderItself) {
    struct Case {
        const char* location;
        bool fetched;
    };
    const Case cases[] = {
        {"http://10.0.0.5:8080/desc.xml", true},
        {"http://10.0.0.5/desc.xml", true},
        {"HTTP://10.0.0.5/desc.xml", true},
        {"http://10.0.0.6/desc.xml", false},           // another device
        {"http://10.0.0.50/desc.xml", false},          // same prefix, another device
        {"https://10.0.0.5/desc.xml", false},          // not plain http
        {"file:///etc/passwd", false},
        {"ftp://10.0.0.5/desc.xml", false},
        {"http://camera.local/desc.xml", false},       // a name, not the responder's address
        {"http://user:pw@10.0.0.5/desc.xml", false},
        {"http://10.0.0.5@10.0.0.6/desc.xml", false},  // the host is the part after "@"
        {"/desc.xml", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        // Only whether a location comes back is checked here; the cases pass with or without a
        // port and with an upper-case scheme.
        EXPECT_EQ(SsdpCameraFinder::sameHostLocation(c.location, "10.0.0.5").has_value(), c.fetched);
    }
}

TEST(SsdpCameraFinder, FindsACameraThroughALoopbackResponder) {
    LoopbackHttpServer http(description("VUVA", "VCE-7M4"));
    LoopbackSsdpResponder responder(replyFor(http.url()));
    SsdpCameraFinder finder(SsdpDestination{"127.0.0.1", responder.port()}, std::chrono::seconds(2));
    // The search listens for the whole window; a wide one lets a loaded
    // machine answer and serve the description within it.
    const auto cameras = finder.search(std::chrono::seconds(5));
    ASSERT_EQ(cameras.size(), 1u); // both searches answered from one address: one camera
    EXPECT_EQ(cameras[0].address, "127.0.0.1");
    EXPECT_EQ(cameras[0].ipv4, 0x0100007Fu);
    EXPECT_EQ(cameras[0].modelName, "VCE-7M4");
    EXPECT_EQ(cameras[0].friendlyName, "Studio camera");
    EXPECT_EQ(cameras[0].mac, (std::array<std::uint8_t, 6>{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}));
    // At least two M-SEARCH datagrams reach the responder within the window, and the last one
    // still names the vendor search target.
    EXPECT_GE(responder.searches(), 2);
    EXPECT_NE(responder.lastRequest().find("ST: urn:schemas-vuva-com:service:DigitalImaging:1"), std::string::npos);
}

TEST(SsdpCameraFinder, IgnoresDevicesOfOtherMakersAndUnusableDescriptions) {
    // Each case has its own server, responder and finder, so no reply reaches another case's
    // search; the short windows suffice because every case expects no camera.
    LoopbackHttpServer otherMaker(description("Acme", "Printer"));
    LoopbackSsdpResponder acme(replyFor(otherMaker.url()));
    SsdpCameraFinder finder(SsdpDestination{"127.0.0.1", acme.port()}, std::chrono::seconds(2));
    EXPECT_TRUE(finder.search(std::chrono::milliseconds(300)).empty());

    // The server answers 404 though it holds a VUVA description, so a camera of the right maker is
    // still dropped when its description cannot be fetched.
    LoopbackHttpServer missing(description("VUVA", "VCE-7M4"), 404);
    LoopbackSsdpResponder gone(replyFor(missing.url()));
    SsdpCameraFinder finder404(SsdpDestination{"127.0.0.1", gone.port()}, std::chrono::seconds(2));
    EXPECT_TRUE(finder404.search(std::chrono::milliseconds(300)).empty());

    // A 200 reply with a USN but no LOCATION: with no description to fetch, no camera is reported.
    LoopbackSsdpResponder noLocation("HTTP/1.1 200 OK\r\nUSN: uuid:00000000-0000-1010-8000-0A1B2C3D4E5F\r\n\r\n");
    SsdpCameraFinder finderNoLocation(SsdpDestination{"127.0.0.1", noLocation.port()}, std::chrono::seconds(2));
    EXPECT_TRUE(finderNoLocation.search(std::chrono::milliseconds(300)).empty());
}

TEST(SsdpCameraFinder, TakesTheDestinationFromTheEnvironment) {
    ::setenv("DODIZ_PTPIP_SSDP_TARGET", "127.0.0.1:41900", 1);
    // A host:port value becomes the destination; text without that shape and an unset variable
    // both give the default SsdpDestination.
    EXPECT_EQ(SsdpCameraFinder::destinationFromEnvironment(), (SsdpDestination{"127.0.0.1", 41900}));
    ::setenv("DODIZ_PTPIP_SSDP_TARGET", "nonsense", 1);
    EXPECT_EQ(SsdpCameraFinder::destinationFromEnvironment(), SsdpDestination{});
    ::unsetenv("DODIZ_PTPIP_SSDP_TARGET");
    EXPECT_EQ(SsdpCameraFinder::destinationFromEnvironment(), SsdpDestination{});
}
