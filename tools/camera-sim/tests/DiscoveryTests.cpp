/*
 * Checks the simulator's SSDP answers and its HTTP device description as plain functions, with no
 * sockets involved. ssdpReplies turns one search datagram into zero or more reply strings for a
 * given description URL and MAC. deviceDescriptionXml and httpAnswer build and serve the XML that
 * each reply's LOCATION points to.
 */
#include "tools/camera-sim/DescriptionServer.hpp"
#include "tools/camera-sim/SsdpResponder.hpp"

#include <gtest/gtest.h>

using namespace camsim;

namespace {

// Builds a complete M-SEARCH datagram that ends in the blank line. MAN defaults to the quoted
// form; passing it unquoted lets a case check that such searches get no reply.
std::string search(const std::string& st, const std::string& man = "\"ssdp:discover\"") {
    return "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: " + man + "\r\nMX: 2\r\nST: " + st + "\r\n\r\n";
}

const std::string kLocation = "http://127.0.0.1:4321/description.xml";

} // namespace

TEST(SsdpReplies, VendorSearchTargetGetsOneReplyWithTheMacInItsUsn) {
    // The device UUID ends in the MAC, lower-cased with its colons removed, so 0A:1B:2C:3D:4E:5F
    // becomes ...0a1b2c3d4e5f. The USN joins that UUID and the search target with a double colon.
    auto replies = ssdpReplies(search(kImagingServiceType), kLocation, "0A:1B:2C:3D:4E:5F");
    ASSERT_EQ(replies.size(), 1u);
    const std::string& r = replies[0];
    EXPECT_EQ(r.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(r.find("LOCATION: " + kLocation + "\r\n"), std::string::npos);
    EXPECT_NE(r.find("ST: urn:schemas-vuva-com:service:DigitalImaging:1\r\n"), std::string::npos);
    EXPECT_NE(r.find("USN: uuid:00000000-0000-1010-8000-0a1b2c3d4e5f::urn:schemas-vuva-com:service:DigitalImaging:1"),
              std::string::npos);
    // A reply is one header block, and it must end with the empty line.
    EXPECT_EQ(r.substr(r.size() - 4), "\r\n\r\n");
}

TEST(SsdpReplies, WhoAnswersWhat) {
    struct Case {
        std::string request;
        std::size_t replies;
    };
    // ssdp:all gets four replies, each narrower known target gets one, and an unknown service gets
    // none. The lower-case request shows that the method and header names are matched without
    // regard to case.
    const std::vector<Case> cases{
        {search("ssdp:all"), 4},
        {search("upnp:rootdevice"), 1},
        {search("uuid:00000000-0000-1010-8000-0a1b2c3d4e5f"), 1},
        {search("urn:schemas-upnp-org:service:ContentDirectory:1"), 0},
        {search("ssdp:all", "ssdp:discover"), 0}, // MAN must be quoted
        {"NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\n\r\n", 0},
        {"", 0},
        {"m-search * http/1.1\r\nman: \"ssdp:discover\"\r\nst: ssdp:all\r\n\r\n", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ssdpReplies(c.request, kLocation, "0A:1B:2C:3D:4E:5F").size(), c.replies) << c.request;
}

TEST(DeviceDescription, CarriesWhatTheBrowserReads) {
    CameraProfile p;
    p.friendlyName = "Studio <A&B>";
    p.mac = "0A:1B:2C:3D:4E:5F";
    const std::string xml = deviceDescriptionXml(p);
    // The friendly name is XML-escaped, so markup characters in a profile cannot break the
    // document.
    EXPECT_NE(xml.find("<friendlyName>Studio &lt;A&amp;B&gt;</friendlyName>"), std::string::npos);
    EXPECT_NE(xml.find("<manufacturer>Vuva</manufacturer>"), std::string::npos);
    EXPECT_NE(xml.find("<modelName>VCE-7M4</modelName>"), std::string::npos);
    EXPECT_NE(xml.find("<modelDescription>"), std::string::npos);
    EXPECT_NE(xml.find("<UDN>uuid:00000000-0000-1010-8000-0a1b2c3d4e5f</UDN>"), std::string::npos);

    const std::string ok = httpAnswer("GET /description.xml HTTP/1.1\r\nHost: x\r\n\r\n", p);
    EXPECT_EQ(ok.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    // Content-Length must equal the size of the XML that deviceDescriptionXml produces for the
    // same profile.
    EXPECT_NE(ok.find("Content-Length: " + std::to_string(xml.size()) + "\r\n"), std::string::npos);
    // Only a GET of /description.xml is served; another path or another method gets 404.
    EXPECT_EQ(httpAnswer("GET /other HTTP/1.1\r\n\r\n", p).rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_EQ(httpAnswer("POST /description.xml HTTP/1.1\r\n\r\n", p).rfind("HTTP/1.1 404", 0), 0u);
}
