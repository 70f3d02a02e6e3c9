/*
 * Checks SSDPResponse::parse and the accessors built on its header map, USN-to-MAC extraction by
 * macFromUSNText, equality and hashing, and the exact M-SEARCH text from SSDPClient::request.
 * parse takes a datagram and the sender's address and gives nothing unless the status line is a
 * 200. Header lookups ignore letter case, as the lowercase location and X-ODD lookups show.
 */
#include "NetworkDiscovery/SSDPClient.hpp"
#include "NetworkDiscovery/SSDPResponse.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// Names may have a space before the colon, and values lose surrounding spaces and tabs. Lines
// without a name or a colon are skipped, and a repeated name keeps its last value. A line ending
// in a bare LF still ends there, while an inner CR stays in the value. That leaves six headers:
// LOCATION, SERVER, USN, ST, EXT and X-ODD.
TEST(SSDPResponse, ParsesHeadersOfA200Answer) {
    const auto reply = SSDPResponse::parse(
        "HTTP/1.1 200 OK\r\n"
        "location: http://192.168.1.20:64321/desc.xml\r\n"
        "Server : Linux/1.0 UPnP/1.0 Cam/1.0\r\n"
        "USN:\tuuid:00000000-0000-1010-8000-0A1B2C3D4E5F::upnp:rootdevice \r\n"
        ": no name\r\n"
        "no colon here\r\n"
        "ST: first\r\n"
        "st: second\r\n"
        "EXT:\r\n"
        "X-Odd: value\rwith lone CR\n"
        "\r\n",
        "192.168.1.20");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->address, "192.168.1.20");
    EXPECT_EQ(reply->location(), "http://192.168.1.20:64321/desc.xml");
    EXPECT_EQ(reply->server(), "Linux/1.0 UPnP/1.0 Cam/1.0");
    EXPECT_EQ(reply->searchTarget(), "second");
    EXPECT_EQ(reply->usn(), "uuid:00000000-0000-1010-8000-0A1B2C3D4E5F::upnp:rootdevice");
    EXPECT_EQ(reply->header("EXT"), "");
    EXPECT_EQ(reply->header("X-ODD"), "value\rwith lone CR");
    EXPECT_EQ(reply->headers.size(), 6u);
    EXPECT_EQ(reply->locationPort(), 64321);
    EXPECT_EQ(reply->macFromUSN()->description(), "0A:1B:2C:3D:4E:5F");
}

// The status line must begin exactly with HTTP/1.1 200, in any letter case. The reason phrase and
// the closing blank line may be missing, but leading whitespace disqualifies the datagram.
TEST(SSDPResponse, OnlyA200StatusLineIsAnAnswer) {
    EXPECT_TRUE(SSDPResponse::parse("http/1.1 200 ok\r\n\r\n", "h"));
    EXPECT_TRUE(SSDPResponse::parse("HTTP/1.1 200", "h"));
    EXPECT_FALSE(SSDPResponse::parse("HTTP/1.1 404 Not Found\r\n\r\n", "h"));
    EXPECT_FALSE(SSDPResponse::parse("NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\n\r\n", "h"));
    EXPECT_FALSE(SSDPResponse::parse("", "h"));
    EXPECT_FALSE(SSDPResponse::parse(" HTTP/1.1 200 OK", "h"));
}

// Only an explicit port in 0..65535 counts. No port gives nullopt rather than 80, 70000 does not
// fit in 16 bits, and a missing LOCATION header gives nullopt.
TEST(SSDPResponse, LocationPortIsTheExplicitPortOnly) {
    struct Case {
        const char* location;
        std::optional<std::uint16_t> port;
    };
    for (const Case& c : {Case{"http://192.168.1.20:64321/d.xml", 64321}, Case{"http://192.168.1.20/d.xml", std::nullopt},
                          Case{"http://192.168.1.20:0/", 0}, Case{"http://192.168.1.20:70000/", std::nullopt},
                          Case{"not a url", std::nullopt}, Case{"", std::nullopt}}) {
        SSDPResponse reply{"192.168.1.20", {{"LOCATION", c.location}}};
        EXPECT_EQ(reply.locationPort(), c.port) << c.location;
    }
    EXPECT_EQ((SSDPResponse{"h", {}}.locationPort()), std::nullopt);
}

// A uuid: prefix in any case, anywhere in the text, starts the search, and the last dash-separated
// group must be twelve hex digits. With full-length groups the 36 characters after uuid: end at
// the twelfth digit, so a thirteenth digit is cut off. The short 0-0-0-0 form has fewer
// characters, so its 13-digit group is seen whole and rejected.
TEST(SSDPResponse, MACFromUSNTable) {
    struct Case {
        const char* usn;
        const char* mac;  // nullptr for none
    };
    for (const Case& c : {
             Case{"uuid:00000000-0000-1010-8000-0a1b2c3d4e5f::upnp:rootdevice", "0A:1B:2C:3D:4E:5F"},
             Case{"UUID:00000000-0000-1010-8000-0A1B2C3D4E5F", "0A:1B:2C:3D:4E:5F"},
             Case{"urn:x::uuid:11111111-2222-3333-4444-AABBCCDDEEFF", "AA:BB:CC:DD:EE:FF"},
             Case{"uuid:00000000-0000-1010-0A1B2C3D4E5F", nullptr},             // four groups
             Case{"uuid:00000000-0000-1010-8000-0A1B2C3D4E5", nullptr},         // fifth group of 11
             Case{"uuid:0-0-0-0-0A1B2C3D4E5F0", nullptr},                       // fifth group of 13
             Case{"uuid:00000000-0000-1010-8000-0A1B2C3D4E5F0", "0A:1B:2C:3D:4E:5F"},  // 36 characters end before the 13th
             Case{"uuid:00000000-0000-1010-8000-0A1B2C3D4EZZ", nullptr},        // not hexadecimal
             Case{"uuid:0-0-0-0-0A1B2C3D4E5F", "0A:1B:2C:3D:4E:5F"},           // only the last group is examined
             Case{"uuid:--00000000-0000-1010-8000-0A1B2C3D", nullptr},
             Case{"no uuid here", nullptr},
             Case{"", nullptr},
         }) {
        const auto mac = macFromUSNText(c.usn);
        if (c.mac == nullptr) {
            EXPECT_FALSE(mac) << c.usn;
        } else {
            ASSERT_TRUE(mac) << c.usn;
            EXPECT_EQ(mac->description(), c.mac);
        }
    }
}

// Changing only address breaks equality, so address takes part alongside the headers.
TEST(SSDPResponse, EqualityAndHashCoverAddressAndHeaders) {
    SSDPResponse a{"10.0.0.1", {{"USN", "x"}}};
    SSDPResponse b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<SSDPResponse>{}(a), std::hash<SSDPResponse>{}(b));
    b.address = "10.0.0.2";
    EXPECT_NE(a, b);
}

// MX is a single digit either way, so MX 1 and MX 2 give the same 131-byte length for the longer
// target.
TEST(SSDPRequest, IsTheExactMSearch) {
    const std::string request = SSDPClient::request("ssdp:all", 2);
    EXPECT_EQ(request,
              "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\nST: ssdp:all\r\n\r\n");
    EXPECT_EQ(request.size(), 94u);
    EXPECT_EQ(SSDPClient::request("urn:schemas-vuva-com:service:DigitalImaging:1", 1).size(), 131u);
    EXPECT_EQ(SSDPClient::request("urn:schemas-vuva-com:service:DigitalImaging:1", 2).size(), 131u);
}

}  // namespace
}  // namespace tavo
