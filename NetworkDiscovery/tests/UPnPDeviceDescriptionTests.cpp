/*
 * Tests UPnPDeviceDescription. parse and value pull five text fields out of device-description XML
 * by scanning tags, and fetch downloads a description over HTTP. The fetch tests use a loopback
 * HTTPServer whose handler returns a scripted raw response. The tests fix the value rules
 * (prefixes, attributes, nesting, Unicode trimming), equality and hashing, and the fetch failures:
 * a non-200 status, a body that is not UTF-8, a redirect, the 65536-byte limit, a timeout, and any
 * URL that is not plain http to the responder's address. Each failure is logged as an error.
 */
#include "NetworkDiscovery/UPnPDeviceDescription.hpp"
#include "NetworkDiscovery/tests/LogCapture.hpp"
#include "NetworkDiscovery/tests/LoopbackServers.hpp"

#include <gtest/gtest.h>

namespace tavo {
namespace {

// The root device's UDN comes before the embedded device's, and manufacturer contains an entity.
// This lets the tests check first-match order and that entities are not decoded.
const char* kDescription = R"(<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
  <device>
    <friendlyName>  Living Room Camera  </friendlyName>
    <manufacturer>Vuva &amp; Co</manufacturer>
    <modelName>VCE-7M4</modelName>
    <modelDescription>
      Line one
      Line two
    </modelDescription>
    <UDN>uuid:00000000-0000-1010-8000-0A1B2C3D4E5F</UDN>
    <deviceList><device><friendlyName>Embedded</friendlyName><UDN>uuid:embedded</UDN></device></deviceList>
  </device>
</root>)";

// Trimming acts only on the ends: the multi-line modelDescription keeps its inner newline and
// indentation.
TEST(UPnPDeviceDescription, ParsesTheFiveValues) {
    const auto description = UPnPDeviceDescription::parse(kDescription);
    EXPECT_EQ(description.friendlyName, "Living Room Camera");
    EXPECT_EQ(description.manufacturer, "Vuva &amp; Co");  // entities stay as written
    EXPECT_EQ(description.modelName, "VCE-7M4");
    EXPECT_EQ(description.modelDescription, "Line one\n      Line two");
    EXPECT_EQ(description.udn, "uuid:00000000-0000-1010-8000-0A1B2C3D4E5F");  // the root device's, first in order
}

// An element matches by exact, case-sensitive local name, with or without a prefix, but only
// without attributes; an element with attributes is skipped in favour of a later plain one.
// Content must hold no tags and must have a proper closing tag, whose prefix is not compared.
// Empty or whitespace-only content gives nullopt.
TEST(UPnPDeviceDescription, ValueRuleTable) {
    struct Case {
        const char* document;
        std::optional<std::string> value;
    };
    for (const Case& c : {
             Case{"<dev:modelName>X1</dev:modelName>", "X1"},
             Case{"<modelName a=\"1\">X1</modelName>", std::nullopt},
             Case{"<modelName a=\"1\">X1</modelName><modelName>X2</modelName>", "X2"},
             Case{"<modelName></modelName>", std::nullopt},
             Case{"<modelName/>", std::nullopt},
             Case{"<modelName> \n\t </modelName>", std::nullopt},
             Case{"<modelName>X1</modelName >", std::nullopt},
             Case{"<modelName><b>X</b></modelName>", std::nullopt},
             Case{"<modelName>X1</other:modelName>", "X1"},
             Case{"<modelName>X1", std::nullopt},
             Case{"<modelName>X1</modelName", std::nullopt},
             Case{"", std::nullopt},
             Case{"<modelname>X1</modelname>", std::nullopt},
             // Unicode white space and line breaks go at both ends, inner ones stay.
             Case{"<modelName>\u00A0VCE-7M4\u00A0</modelName>", "VCE-7M4"},
             Case{"<modelName>\u00A0</modelName>", std::nullopt},
             Case{"<modelName>\u2028VCE-7M4\u2029</modelName>", "VCE-7M4"},
             Case{"<modelName>\u3000\u2003VCE 7M4\u202F\u0085</modelName>", "VCE 7M4"},
             Case{"<modelName>\u3000\u2028 \u00A0\n\u2029</modelName>", std::nullopt},
             Case{"<modelName>VCE\u00A07M4</modelName>", "VCE\u00A07M4"},
             // Not white space: a zero-width space, and a byte that is no UTF-8.
             Case{"<modelName>\u200BX1</modelName>", "\u200BX1"},
             Case{"<modelName> \xA0X1 </modelName>", "\xA0X1"},
         }) {
        EXPECT_EQ(UPnPDeviceDescription::value("modelName", c.document), c.value) << c.document;
    }
}

// Replacing nullopt with an empty string breaks equality, so an absent field differs from an empty
// one.
TEST(UPnPDeviceDescription, EqualityAndHash) {
    UPnPDeviceDescription a{"a", std::nullopt, "m", std::nullopt, "u"};
    UPnPDeviceDescription b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<UPnPDeviceDescription>{}(a), std::hash<UPnPDeviceDescription>{}(b));
    b.manufacturer = "";
    EXPECT_NE(a, b);
}

// Content-Length always matches the body, and any extra headers go before Connection: close.
std::string http(const std::string& status, const std::string& body, const std::string& headers = "") {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "Connection: close\r\n\r\n" + body;
}

std::string urlOf(const testing::HTTPServer& server, const std::string& path = "/desc.xml") {
    return "http://127.0.0.1:" + std::to_string(server.port()) + path;
}

// The handler checks that fetch sends an HTTP/1.1 GET for the URL's path. The last argument is the
// responder's address, which the URL host must equal.
TEST(UPnPDeviceDescriptionFetch, ReadsADescriptionFromTheResponder) {
    testing::LogCapture log;
    testing::HTTPServer server([](const std::string& request) {
        EXPECT_EQ(request.rfind("GET /desc.xml HTTP/1.1\r\n", 0), 0u);
        return http("200 OK", kDescription);
    });
    const auto description = UPnPDeviceDescription::fetch(urlOf(server), 4, "127.0.0.1");
    ASSERT_TRUE(description);
    EXPECT_EQ(description->modelName, "VCE-7M4");
    EXPECT_TRUE(log.contains("ssdp", SystemLogType::debug, "Fetching the device description at " + urlOf(server) + ", timeout 4 s"));
    EXPECT_TRUE(log.contains("Device description at 127.0.0.1: friendly name Living Room Camera, manufacturer Vuva &amp; Co, "
                             "model VCE-7M4, UDN uuid:00000000-0000-1010-8000-0A1B2C3D4E5F, in "));
}

// A 200 body with none of the five elements is not a failure: fetch returns a description equal to
// a default one, logged with every field as none.
TEST(UPnPDeviceDescriptionFetch, ABodyThatIsNoDescriptionGivesFiveNones) {
    testing::LogCapture log;
    testing::HTTPServer server([](const std::string&) { return http("200 OK", "hello"); });
    const auto description = UPnPDeviceDescription::fetch(urlOf(server), 4, "127.0.0.1");
    ASSERT_TRUE(description);
    EXPECT_EQ(*description, UPnPDeviceDescription{});
    EXPECT_TRUE(log.contains("friendly name none, manufacturer none, model none, UDN none, in "));
}

// Every case returns nothing and logs an error naming the cause. Both ten-megabyte bodies trip the
// 65536-byte limit, whether or not Content-Length announces their size. The 302 is reported as a
// status, not followed, so each server sees exactly one connection.
TEST(UPnPDeviceDescriptionFetch, FailuresGiveNoneWithTheirWarning) {
    struct Case {
        std::string answer;
        std::string warning;
    };
    // 10 * 1024 * 1024 = 10485760 bytes, far above the 65536-byte limit.
    const std::string tenMegabytes(10 * 1024 * 1024, 'x');
    for (const Case& c : {
             Case{http("404 Not Found", "nope"), "answered HTTP 404"},
             Case{http("200 OK", "\xff\xfe\xfd"), "is not UTF-8 (3 bytes)"},
             Case{http("302 Found", "", "Location: http://127.0.0.1:1/elsewhere.xml\r\n"), "answered HTTP 302"},
             Case{http("200 OK", tenMegabytes), "could not be read: the description is larger than 65536 bytes"},
             Case{"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + tenMegabytes,
                  "could not be read: the description is larger than 65536 bytes"},
         }) {
        testing::LogCapture log;
        testing::HTTPServer server([&](const std::string&) { return c.answer; });
        EXPECT_FALSE(UPnPDeviceDescription::fetch(urlOf(server), 10, "127.0.0.1")) << c.warning;
        EXPECT_TRUE(log.contains("ssdp", SystemLogType::error, "Device description at " + urlOf(server) + " " + c.warning))
            << log.all();
        EXPECT_EQ(server.connections(), 1);  // a redirect is not followed
    }
}

// With a 0.3 s timeout and no answer, fetch gives up and logs a read failure.
TEST(UPnPDeviceDescriptionFetch, ASlowServerRunsIntoTheTimeout) {
    testing::LogCapture log;
    testing::HTTPServer server([](const std::string&) { return std::string(); });  // never answers
    EXPECT_FALSE(UPnPDeviceDescription::fetch(urlOf(server), 0.3, "127.0.0.1"));
    EXPECT_TRUE(log.contains("Device description at " + urlOf(server) + " could not be read: "));
}

// The URL is rejected before any connection is made: another host, https, file, ftp and
// unparseable text all get the same error, and the server records zero connections.
TEST(UPnPDeviceDescriptionFetch, OnlyPlainHTTPAtTheResponderIsFetched) {
    testing::HTTPServer server([](const std::string&) { return http("200 OK", kDescription); });
    const std::string port = std::to_string(server.port());
    for (const std::string& url : std::vector<std::string>{"http://127.0.0.2:" + port + "/desc.xml",   // another host than the responder
                                   "https://127.0.0.1:" + port + "/desc.xml",  // not plain http
                                   "file:///etc/passwd", std::string("ftp://127.0.0.1:" + port + "/"), "not a url"}) {
        testing::LogCapture log;
        EXPECT_FALSE(UPnPDeviceDescription::fetch(url, 2, "127.0.0.1")) << url;
        EXPECT_TRUE(log.contains("could not be read: only an http address of the responder 127.0.0.1 is fetched")) << url;
    }
    EXPECT_EQ(server.connections(), 0);
}

// A refused connection also yields nothing, with a read failure logged.
TEST(UPnPDeviceDescriptionFetch, AnUnreachableResponderGivesNone) {
    testing::LogCapture log;
    const auto port = testing::refusingPort();
    EXPECT_FALSE(UPnPDeviceDescription::fetch("http://127.0.0.1:" + std::to_string(port) + "/d.xml", 2, "127.0.0.1"));
    EXPECT_TRUE(log.contains("could not be read: "));
}

}  // namespace
}  // namespace tavo
