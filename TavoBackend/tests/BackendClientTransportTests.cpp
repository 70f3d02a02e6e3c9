/*
 * Tests BackendClient at two levels: how makeRequest builds a URLRequest without sending it, and
 * how perform sends one through URLSession to a local HTTPS test server from ServiceFixture. The
 * transport tests script the server's replies. They then check what the server recorded (method,
 * target, headers, body, connection count), the value or BackendError that perform yields, and the
 * backend log lines. Tests that build their own BackendClient either pass a factory that returns a
 * URLSessionConfiguration trusting the fixture authority's certificate file, or pass none, so that
 * the system's authorities apply.
 */
#include "TavoBackend/BackendClient.hpp"
#include "TavoBackend/tests/support/ServiceFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <stop_token>
#include <thread>

namespace tavo::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using ::testing::Pair;

// An elapsed time as the log lines write it.
const std::string kElapsed = "[0-9]+ ms|[0-9]+\\.[0-9]{3} s";

// Returns the BackendError that call throws. If nothing is thrown, it records a test failure and
// returns invalidResponse, so the caller's comparison still has a value; any other exception
// escapes and fails the test.
template <class F>
BackendError thrownBy(F&& call) {
    try {
        call();
    } catch (const BackendError& error) {
        return error;
    }
    ADD_FAILURE() << "no BackendError was thrown";
    return BackendError::invalidResponse();
}

// ---------------------------------------------------------------------------
// Building requests

BackendClient offlineClient(const std::string& baseURL, ClientIdentity identity = {}) {
    // The second configuration field is the header prefix seen in the X-Pictavo-… names; the
    // identity is empty unless given.
    return BackendClient(BackendConfiguration{baseURL, "X-Pictavo"}, std::move(identity));
}

// Expects exactly these five headers in this order, a 30-second time-out, no body, and no
// Authorization when the token is nullopt.
TEST(BackendClientRequests, IdentityHeadersInOrderWithoutAuthorization) {
    const auto client = offlineClient("https://service.test/api",
                                      ClientIdentity{"com.kelstra.Pictavo", "2.4.1", "417", DistributionChannel::direct});
    const URLRequest request = client.makeRequest("v1/diagnostics", "POST", std::nullopt);
    EXPECT_EQ(request.url, "https://service.test/api/v1/diagnostics");
    EXPECT_EQ(request.httpMethod, "POST");
    EXPECT_EQ(request.timeoutInterval, std::chrono::seconds(30));
    EXPECT_EQ(request.httpBody, std::nullopt);
    EXPECT_THAT(request.headers, ElementsAre(Pair("Accept", "application/json"),
                                             Pair("X-Pictavo-Bundle-ID", "com.kelstra.Pictavo"),
                                             Pair("X-Pictavo-App-Version", "2.4.1"), Pair("X-Pictavo-Build", "417"),
                                             Pair("X-Pictavo-Distribution", "direct")));
}

// An empty token still yields "Bearer ", an empty identity field is kept as an empty value, and a
// default identity's distribution reads "app-store".
TEST(BackendClientRequests, TokensAndEmptyIdentityValues) {
    const auto client = offlineClient("https://service.test/", ClientIdentity{});
    const URLRequest withEmptyToken = client.makeRequest("v1/x", "PUT", std::string());
    EXPECT_EQ(withEmptyToken.value("Authorization"), "Bearer ");
    EXPECT_EQ(withEmptyToken.value("X-Pictavo-Bundle-ID"), "");
    EXPECT_EQ(withEmptyToken.value("X-Pictavo-Distribution"), "app-store");
    EXPECT_EQ(client.makeRequest("v1/x", "PUT", std::string("t0k")).value("Authorization"), "Bearer t0k");
    EXPECT_EQ(client.makeRequest("v1/x", "PUT", std::nullopt).value("Authorization"), std::nullopt);
}

// The base's trailing slash is optional, a port survives, a query moves after the appended path,
// and a space becomes %20.
TEST(BackendClientRequests, PathsAppendToTheBaseAddress) {
    const struct {
        const char* base;
        const char* path;
        const char* expected;
    } cases[] = {
        {"https://service.test/api", "v1/diagnostics", "https://service.test/api/v1/diagnostics"},
        {"https://service.test/api/", "v1/diagnostics", "https://service.test/api/v1/diagnostics"},
        {"https://service.test", "v1/diagnostics", "https://service.test/v1/diagnostics"},
        {"https://service.test:8443/a/b/", "v1/diagnostics/", "https://service.test:8443/a/b/v1/diagnostics/"},
        {"https://service.test/api", "v1/with space", "https://service.test/api/v1/with%20space"},
        {"https://service.test/api?region=eu", "v1/x", "https://service.test/api/v1/x?region=eu"},
    };
    // The streamed base and path name the failing case.
    for (const auto& c : cases) {
        EXPECT_EQ(offlineClient(c.base).makeRequest(c.path, "GET", std::nullopt).url, c.expected) << c.base << " + " << c.path;
    }
}

// Each PathComponents entry must stay one path segment: slashes, lone dots, ? and # are
// percent-encoded, an existing %2F is encoded again as %252F, and UTF-8 bytes are encoded one by
// one.
TEST(BackendClientRequests, EachComponentStaysOneSegment) {
    const auto client = offlineClient("https://service.test/api/");
    const struct {
        const char* segment;
        const char* expected;
    } cases[] = {
        {"abc-123_x.y~z", "abc-123_x.y~z"},
        {"../../admin", "..%2F..%2Fadmin"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"a?b#c", "a%3Fb%23c"},
        {"a%2Fb", "a%252Fb"},
        {"caf\xC3\xA9", "caf%C3%A9"},
    };
    for (const auto& c : cases) {
        const auto request =
            client.makeRequest(BackendClient::PathComponents{{"v1", "diagnostics", c.segment, "archive"}, false}, "PUT",
                               std::nullopt);
        EXPECT_EQ(request.url, std::string("https://service.test/api/v1/diagnostics/") + c.expected + "/archive")
            << c.segment;
    }
}

TEST(BackendClientRequests, UnusableBaseAddressGivesNoAddress) {
    // An unusable base leaves url empty instead of throwing, which run later refuses as having no
    // address.
    EXPECT_EQ(offlineClient("not an address").makeRequest("v1/x", "GET", std::nullopt).url, std::nullopt);
}

// ---------------------------------------------------------------------------
// Sending requests

using BackendClientTransport = ServiceFixture;

TEST_F(BackendClientTransport, SendsTheExactHeadersAndDecodesTheAnswer) {
    // The extra member must be ignored by decoding; the body is 27 bytes long, the count that the
    // INFO line must report.
    server.script({Reply::json(200, R"({"value":"hello","extra":1})")});
    const auto c = client();
    const Echo answer = c.perform<Echo>(c.makeRequest("v1/echo", "GET", std::nullopt));
    EXPECT_EQ(answer, Echo{"hello"});

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/api/v1/echo");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("X-Pictavo-Bundle-ID"), "com.kelstra.Pictavo");
    EXPECT_EQ(requests[0].header("X-Pictavo-App-Version"), "2.4.1");
    EXPECT_EQ(requests[0].header("X-Pictavo-Build"), "417");
    EXPECT_EQ(requests[0].header("X-Pictavo-Distribution"), "direct");
    EXPECT_FALSE(requests[0].hasHeader("Authorization"));
    EXPECT_FALSE(requests[0].hasHeader("Cookie"));
    // No Expect header arrives because run adds a blank "Expect:" line.
    EXPECT_FALSE(requests[0].hasHeader("Expect"));

    const auto lines = backendLines();
    ASSERT_EQ(lines.size(), 2u) << logs.dump("backend");
    EXPECT_EQ(lines[0].level, "DEBUG");
    EXPECT_EQ(lines[0].function, "perform(_:uploading:)");
    EXPECT_EQ(lines[0].message, "GET /api/v1/echo started");
    EXPECT_EQ(lines[1].level, "INFO");
    // 27 is the length of the scripted body; the elapsed time may be written in milliseconds or
    // seconds.
    EXPECT_THAT(lines[1].message, MatchesRegex("GET /api/v1/echo finished: HTTP 200, 27 bytes, (" + kElapsed + ")"));
}

TEST_F(BackendClientTransport, EmptyIdentityValuesAreSentNotDropped) {
    server.script({Reply::json(200, R"({"value":""})")});
    // Built with an empty identity and a factory that trusts the fixture authority's certificate
    // file.
    const BackendClient c(BackendConfiguration{server.url("/"), "X-Pictavo"}, ClientIdentity{},
                          [trusted = authority.certificateFile()] { return URLSessionConfiguration{trusted}; });
    // An empty token makes the Authorization value "Bearer ".
    c.perform<Echo>(c.makeRequest("v1/echo", "POST", std::string()));
    const auto request = server.requests().at(0);
    EXPECT_EQ(request.header("X-Pictavo-Bundle-ID"), "");
    EXPECT_EQ(request.header("X-Pictavo-App-Version"), "");
    EXPECT_EQ(request.header("X-Pictavo-Build"), "");
    EXPECT_EQ(request.header("X-Pictavo-Distribution"), "app-store");
    EXPECT_EQ(request.header("Authorization"), "Bearer");  // "Bearer " with the trailing space trimmed by the server
}

// The body must arrive byte for byte with its member order kept, and the caller's Content-Type
// replaces the blank Content-Type line that run adds otherwise.
TEST_F(BackendClientTransport, SendsTheRequestBodyAsIs) {
    server.script({Reply::json(201, R"({"value":"made"})")});
    const auto c = client();
    URLRequest request = c.makeRequest("v1/things", "POST", std::nullopt);
    request.httpBody = R"({"b":1,"a":2})";
    request.setValue("application/json", "Content-Type");
    EXPECT_EQ(c.perform<Echo>(request), Echo{"made"});
    const auto recorded = server.requests().at(0);
    EXPECT_EQ(recorded.method, "POST");
    EXPECT_EQ(recorded.body, R"({"b":1,"a":2})");
    EXPECT_EQ(recorded.header("Content-Type"), "application/json");
}

// Both ends of the 2xx range decode; 300 is covered in the test below.
TEST_F(BackendClientTransport, SuccessIsExactly200To299) {
    for (int status : {200, 299}) {
        server.script({Reply::json(status, R"({"value":"ok"})")});
        const auto c = client();
        EXPECT_EQ(c.perform<Echo>(c.makeRequest("v1/echo", "GET", std::nullopt)), Echo{"ok"}) << status;
    }
}

// Each status outside 2xx must throw BackendError::status with its own text, and one WARNING per
// case is logged.
TEST_F(BackendClientTransport, StatusesOutside2xxAreRefusedWithTheirTexts) {
    const struct {
        int status;
        const char* text;
    } cases[] = {
        {300, "The Pictavo service could not complete the request (HTTP 300)."},
        {403, "This is not available for this version of Pictavo."},
        {404, "The Pictavo service could not complete the request (HTTP 404)."},
        {413, "The log archive is too large to send. Choose a shorter span and try again."},
        {429, "Too many requests. Wait a little and try again."},
        {500, "The Pictavo service could not complete the request (HTTP 500)."},
        {503, "The Pictavo service is not available right now. Try again later."},
    };
    for (const auto& c : cases) {
        // A body that would decode must not be decoded.
        server.script({Reply::json(c.status, R"({"value":"ignored"})")});
        const auto backend = client();
        const BackendError error = thrownBy([&] { backend.perform<Echo>(backend.makeRequest("v1/echo", "GET", std::nullopt)); });
        EXPECT_EQ(error, BackendError::status(c.status));
        EXPECT_STREQ(error.what(), c.text);
    }
    const auto warnings = backendLines("WARNING");
    ASSERT_EQ(warnings.size(), std::size(cases));
    // warnings[1] is the 403 case, the second in the table.
    EXPECT_THAT(warnings[1].message, MatchesRegex("GET /api/v1/echo refused: HTTP 403 after (" + kElapsed + ")"));
}

// Each case is a 2xx whose body cannot become an Echo. The bytes column is the body's length,
// which appears in the ERROR line; for example, "<html>hello</html>" is 6 + 5 + 7 = 18 bytes.
TEST_F(BackendClientTransport, UnreadableSuccessfulAnswersAreInvalidResponses) {
    const struct {
        const char* name;
        Reply reply;
        std::size_t bytes;
    } cases[] = {
        {"204 without a body", Reply::empty(204), 0},
        {"200 with an empty body", Reply::json(200, ""), 0},
        {"not JSON", Reply::json(200, "<html>hello</html>"), 18},
        {"member missing", Reply::json(200, R"({"other":"x"})"), 13},
        {"member of the wrong type", Reply::json(200, R"({"value":12})"), 12},
        {"not an object", Reply::json(200, R"(["value"])"), 9},
    };
    for (const auto& c : cases) {
        server.script({c.reply});
        const auto backend = client();
        EXPECT_EQ(thrownBy([&] { backend.perform<Echo>(backend.makeRequest("v1/echo", "GET", std::nullopt)); }),
                  BackendError::invalidResponse())
            << c.name;
        const auto errors = backendLines("ERROR");
        ASSERT_FALSE(errors.empty()) << c.name;
        // Only the 204 case has another status; every other case is 200.
        const std::string status = c.reply.status == 204 ? "204" : "200";
        // .+ matches whichever apostrophe character the decoder's message uses.
        EXPECT_THAT(errors.back().message,
                    MatchesRegex("GET /api/v1/echo answered HTTP " + status + " with " + std::to_string(c.bytes) +
                                 " bytes this version cannot read: The data couldn.+t be read because .*"))
            << c.name;
    }
    EXPECT_STREQ(BackendError::invalidResponse().what(), "The Pictavo service gave an answer this version does not understand.");
}

// A second server serves as the redirect target. For each 3xx status, perform must throw
// status(status), and the POST with its token must never reach the target.
TEST_F(BackendClientTransport, RedirectIsTheAnswerAndItsTargetReceivesNothing) {
    TestHTTPSServer target(authority);
    target.setHandler([](const RecordedRequest&) { return Reply::json(200, R"({"value":"followed"})"); });
    for (int status : {301, 302, 303, 307, 308}) {
        server.script({Reply::redirect(status, target.url("/api/v1/echo"))});
        const auto c = client();
        EXPECT_EQ(thrownBy([&] { c.perform<Echo>(c.makeRequest("v1/echo", "POST", std::string("secret"))); }),
                  BackendError::status(status));
    }
    // No connection over all five redirects shows that no Location was followed.
    EXPECT_EQ(target.connectionCount(), 0u);
    const auto warnings = backendLines("WARNING");
    ASSERT_EQ(warnings.size(), 5u);
    EXPECT_THAT(warnings[1].message, MatchesRegex("POST /api/v1/echo refused: HTTP 302 after (" + kElapsed + ")"));
}

// The server closes without a reply; the error must be transport, and its message must appear in
// both what() and the single WARNING line.
TEST_F(BackendClientTransport, DroppedConnectionIsATransportFailure) {
    server.script({Reply::drop()});
    const auto c = client();
    const BackendError error = thrownBy([&] { c.perform<Echo>(c.makeRequest("v1/echo", "GET", std::nullopt)); });
    EXPECT_EQ(error.caseOf(), BackendError::Case::transport);
    EXPECT_FALSE(error.message().empty());
    EXPECT_EQ(std::string(error.what()), "Could not reach the Pictavo service: " + error.message());
    const auto warnings = backendLines("WARNING");
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_THAT(warnings[0].message,
                MatchesRegex("GET /api/v1/echo got no answer after (" + kElapsed + "): " + error.message()));
}

// The server never answers, so with a 300 ms interval run's inactivity check returns "The request
// timed out.", which the test expects as the transport message.
TEST_F(BackendClientTransport, StalledAnswerTimesOut) {
    server.script({Reply::stall()});
    const auto c = client();
    URLRequest request = c.makeRequest("v1/echo", "GET", std::nullopt);
    request.timeoutInterval = std::chrono::milliseconds(300);
    EXPECT_EQ(thrownBy([&] { c.perform<Echo>(request); }), BackendError::transport("The request timed out."));
}

// The call runs on another thread; request_stop fires the stop_callback in run, which wakes the
// poll so the loop returns cancelled, and a cancellation must log no WARNING.
TEST_F(BackendClientTransport, CancelEndsTheRequestAsCancelled) {
    server.script({Reply::stall()});
    const auto c = client();
    std::stop_source stop;
    auto call = std::async(std::launch::async, [&] {
        return thrownBy([&] { c.perform<Echo>(c.makeRequest("v1/echo", "GET", std::nullopt), std::nullopt, stop.get_token()); });
    });
    // Stopping only after the server has recorded the request exercises a transfer in flight, not
    // the check made before sending.
    ASSERT_TRUE(server.waitForRequests(1));
    stop.request_stop();
    const BackendError error = call.get();
    EXPECT_EQ(error, BackendError::cancelled());
    EXPECT_STREQ(error.what(), "Sending to the Pictavo service was cancelled.");
    EXPECT_TRUE(backendLines("WARNING").empty()) << logs.dump("backend");
}

// run checks the token before anything else, so the server never sees a connection.
TEST_F(BackendClientTransport, AlreadyCancelledCallSendsNothing) {
    std::stop_source stop;
    stop.request_stop();
    const auto c = client();
    EXPECT_EQ(thrownBy([&] { c.perform<Echo>(c.makeRequest("v1/echo", "GET", std::nullopt), std::nullopt, stop.get_token()); }),
              BackendError::cancelled());
    EXPECT_EQ(server.connectionCount(), 0u);
}

// An http address to the test server's own port; only https is allowed, so libcurl refuses before
// connecting.
TEST_F(BackendClientTransport, PlainHTTPIsNeverSpoken) {
    const auto trusted = authority.certificateFile();
    const BackendClient c(BackendConfiguration{"http://127.0.0.1:" + std::to_string(server.port()) + "/", "X-Pictavo"},
                          testIdentity(), [trusted] { return URLSessionConfiguration{trusted}; });
    EXPECT_EQ(thrownBy([&] { c.perform<Echo>(c.makeRequest("v1/echo", "GET", std::nullopt)); }).caseOf(),
              BackendError::Case::transport);
    EXPECT_EQ(server.connectionCount(), 0u);
}

// No configuration factory is given, so a request carrying a token must fail during the handshake
// and never reach the server.
TEST_F(BackendClientTransport, UntrustedCertificateIsRefusedBeforeAnyRequest) {
    // The system's authorities do not know the test's own.
    const BackendClient c(BackendConfiguration{server.url("/"), "X-Pictavo"}, testIdentity());
    EXPECT_EQ(thrownBy([&] { c.perform<Echo>(c.makeRequest("v1/echo", "GET", std::string("secret"))); }).caseOf(),
              BackendError::Case::transport);
    EXPECT_TRUE(server.requests().empty());
}

// The other server's certificate is issued by the trusted authority but names another host, so
// host-name checking refuses it.
TEST_F(BackendClientTransport, CertificateForAnotherHostIsRefused) {
    TestHTTPSServer other(authority, "DNS:service.other.test");
    const auto trusted = authority.certificateFile();
    const BackendClient c(BackendConfiguration{other.url("/"), "X-Pictavo"}, testIdentity(),
                          [trusted] { return URLSessionConfiguration{trusted}; });
    EXPECT_EQ(thrownBy([&] { c.perform<Echo>(c.makeRequest("v1/echo", "GET", std::nullopt)); }).caseOf(),
              BackendError::Case::transport);
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(BackendClientTransport, UploadStreamsTheFileAsTheBody) {
    // The process id in the name keeps test processes that run at the same time from sharing the
    // file.
    const auto file = std::filesystem::temp_directory_path() / ("tavo-upload-" + std::to_string(::getpid()) + ".bin");
    {
        std::ofstream out(file, std::ios::binary);
        // Byte i holds i * 7 truncated to a char, so the last byte shows that the stream arrived
        // complete and in order: 299,999 * 7 = 2,099,993, whose low byte must match.
        for (int i = 0; i < 300'000; ++i) out.put(static_cast<char>(i * 7));
    }
    server.script({Reply::json(200, R"({"value":"stored"})")});
    const auto c = client();
    URLRequest request = c.makeRequest("v1/files", "PUT", std::nullopt);
    request.setValue("application/octet-stream", "Content-Type");
    EXPECT_EQ(c.perform<Echo>(request, file), Echo{"stored"});
    const auto recorded = server.requests().at(0);
    EXPECT_EQ(recorded.method, "PUT");
    EXPECT_EQ(recorded.bodyLength, 300'000u);
    // The length comes from the file size that run gives libcurl, rather than from chunked
    // encoding.
    EXPECT_EQ(recorded.header("Content-Length"), "300000");
    EXPECT_EQ(static_cast<unsigned char>(recorded.body[299'999]), static_cast<unsigned char>(299'999 * 7));
    std::filesystem::remove(file);
}

TEST_F(BackendClientTransport, ServerClosingDuringAnUploadIsATransportFailure) {
    // A 20 MiB file of zero bytes, large enough that the server's close arrives while the body is
    // still being sent.
    const auto file = std::filesystem::temp_directory_path() / ("tavo-upload-big-" + std::to_string(::getpid()) + ".bin");
    std::ofstream(file, std::ios::binary).close();
    std::filesystem::resize_file(file, 20 * 1024 * 1024);
    server.setClosesBeforeBody(true);
    const auto c = client();
    EXPECT_EQ(thrownBy([&] { c.perform<Echo>(c.makeRequest("v1/files", "PUT", std::nullopt), file); }).caseOf(),
              BackendError::Case::transport);
    // The headers still arrive, so the server records exactly one request.
    EXPECT_EQ(server.requests().size(), 1u);
    std::filesystem::remove(file);
}

// fopen fails in run before any handle exists, so no connection is made, yet the log shows both
// the started line and a WARNING.
TEST_F(BackendClientTransport, UploadOfAMissingFileIsATransportFailure) {
    const auto c = client();
    const BackendError error = thrownBy(
        [&] { c.perform<Echo>(c.makeRequest("v1/files", "PUT", std::nullopt), std::filesystem::path("/nonexistent/archive.zip")); });
    EXPECT_EQ(error.caseOf(), BackendError::Case::transport);
    EXPECT_EQ(server.connectionCount(), 0u);
    const auto lines = backendLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "PUT /api/v1/files started");
    EXPECT_EQ(lines[1].level, "WARNING");
    EXPECT_THAT(lines[1].message, MatchesRegex("PUT /api/v1/files got no answer after (" + kElapsed + "): .*"));
}

// A default URLRequest has neither url nor method: run refuses the missing address, and the log
// shows GET for the method and ? for the path.
TEST_F(BackendClientTransport, RequestWithoutAddressOrMethod) {
    URLRequest request;
    const auto c = client();
    EXPECT_EQ(thrownBy([&] { c.perform<Echo>(request); }).caseOf(), BackendError::Case::transport);
    const auto lines = backendLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].message, "GET ? started");
}

TEST_F(BackendClientTransport, HeaderWithALineBreakIsNotSent) {
    const auto c = client();
    // The token carries CR LF, which would put X-Injected on a line of its own; run refuses the
    // whole request before connecting.
    URLRequest request = c.makeRequest("v1/echo", "GET", std::string("abc\r\nX-Injected: 1"));
    EXPECT_EQ(thrownBy([&] { c.perform<Echo>(request); }).caseOf(), BackendError::Case::transport);
    EXPECT_EQ(server.connectionCount(), 0u);
}

TEST_F(BackendClientTransport, ConcurrentCallsUseSeparateConnections) {
    // The handler echoes each request's target, so swapped answers would show up.
    server.setHandler([](const RecordedRequest& request) {
        return Reply::json(200, R"({"value":")" + request.target + R"("})");
    });
    const auto c = client();
    auto first = std::async(std::launch::async, [&] { return c.perform<Echo>(c.makeRequest("v1/one", "GET", std::nullopt)); });
    auto second = std::async(std::launch::async, [&] { return c.perform<Echo>(c.makeRequest("v1/two", "GET", std::nullopt)); });
    EXPECT_EQ(first.get(), Echo{"/api/v1/one"});
    EXPECT_EQ(second.get(), Echo{"/api/v1/two"});
    // Two connections for two calls on one client show that nothing is shared between them.
    EXPECT_EQ(server.connectionCount(), 2u);
    EXPECT_EQ(backendLines("DEBUG").size(), 2u);
    EXPECT_EQ(backendLines("INFO").size(), 2u);
}

}  // namespace
}  // namespace tavo::testing
