#pragma once

#include "TavoBackend/BackendClient.hpp"
#include "TavoBackend/tests/support/TestCertificateAuthority.hpp"
#include "TavoBackend/tests/support/TestHTTPSServer.hpp"
#include "TavoRuntime/JSONCoding.hpp"
#include "tests/support/LogCapture.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tavo::testing {

// A loopback HTTPS server with a certificate from an authority made for the
// test, and a client that trusts that authority (and nothing else).
class ServiceFixture : public ::testing::Test {
protected:
    ServiceFixture() : server(authority) {}

    static ClientIdentity testIdentity() {
        return ClientIdentity{"com.kelstra.Pictavo", "2.4.1", "417", DistributionChannel::direct};
    }

    // A client of the server under `basePath`, trusting the test authority.
    BackendClient client(const std::string& basePath = "/api/") const {
        const auto trusted = authority.certificateFile();
        return BackendClient(BackendConfiguration{server.url(basePath), "X-Pictavo"}, testIdentity(),
                             [trusted] { return URLSessionConfiguration{trusted}; });
    }

    std::vector<LogEntry> backendLines() { return logs.entries("backend"); }
    std::vector<LogEntry> backendLines(const std::string& level) { return logs.entries("backend", level); }

    LogCapture logs;
    TestCertificateAuthority authority;
    TestHTTPSServer server;
};

// A minimal answer type for the transport tests.
struct Echo {
    std::string value;
    friend bool operator==(const Echo&, const Echo&) = default;
};

}  // namespace tavo::testing

template <>
struct tavo::JSONCoding<tavo::testing::Echo> {
    static constexpr std::string_view typeName = "Echo";
    static tavo::testing::Echo decode(const Decoder& decoder) {
        return {decoder.record(typeName).decode<std::string>("value")};
    }
};
