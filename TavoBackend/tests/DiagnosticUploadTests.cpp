/*
 * Checks BackendClient::submitDiagnostics against the loopback HTTPS server of ServiceFixture. The
 * server replays a script of replies and records each request. An upload first POSTs JSON metadata
 * and gets a ticket, then PUTs the archive to a path built from the ticket id, using the ticket's
 * upload token as a bearer token. The tests pin down the size limits checked before any
 * connection, which failures stop the PUT, the single retry after a PUT that got no answer, and
 * cancellation through a stop_token.
 */
#include "TavoBackend/BackendClient.hpp"
#include "TavoBackend/tests/support/ServiceFixture.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <stop_token>

namespace tavo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::MatchesRegex;

// The announcement reply: the client needs the id for the upload path, the token for the
// Authorization header, and the reference for its log line.
const char* kTicket = R"({"id":"T-81","reference":"PIC-2931","uploadToken":"tok.en-1"})";
const char* kReceipt = R"({"id":"T-81","reference":"PIC-2931","receivedAt":"2026-12-13T10:00:00Z"})";
const DiagnosticReceipt kExpectedReceipt{"T-81", "PIC-2931", "2026-12-13T10:00:00Z"};

DeviceDescription testDevice() {
    return DeviceDescription{"ykPpTjefl5uLpnLjm0l6_etfJKS2For-mWGpXwVSBbk", "ThinkPad X1", "24.04", "de_DE"};
}

class DiagnosticUpload : public ServiceFixture {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tavo-diagnostics-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Makes an empty file and extends it to the requested size. The size is part of the file name,
    // so each size gets its own file.
    fs::path archiveOf(std::uintmax_t bytes) {
        const fs::path file = folder_ / ("logs-" + std::to_string(bytes) + ".zip");
        std::ofstream(file, std::ios::binary).close();
        fs::resize_file(file, bytes);
        return file;
    }

    // The description holds a newline and double quotes so the request body shows how they are
    // escaped. A default stop_token can never be stopped.
    DiagnosticReceipt submit(const fs::path& archive, const std::string& email = "me@example.org",
                             std::stop_token stop = {}) {
        return client().submitDiagnostics(archive, "Import stops at 40 %\nthen \"nothing\"", email, testDevice(), stop);
    }

    // Returns the BackendError that the upload throws.
    BackendError submitFailure(const fs::path& archive, std::stop_token stop = {}) {
        try {
            submit(archive, "me@example.org", stop);
        } catch (const BackendError& error) {
            return error;
        }
        // ADD_FAILURE marks the test failed without stopping it, so a value is still returned for
        // the caller's comparison.
        ADD_FAILURE() << "the upload did not fail";
        return BackendError::invalidResponse();
    }

    fs::path folder_;
};

// The announcement may be answered with 201 here and with 200 in the other tests; both lead on to
// the upload.
TEST_F(DiagnosticUpload, AnnouncesThenUploadsAndAnswersWithTheReceipt) {
    server.script({Reply::json(201, kTicket), Reply::json(200, kReceipt)});
    const fs::path archive = archiveOf(4096);
    EXPECT_EQ(submit(archive), kExpectedReceipt);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const auto& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/api/v1/diagnostics");
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    EXPECT_EQ(post.header("Accept"), "application/json");
    EXPECT_EQ(post.header("X-Pictavo-Bundle-ID"), "com.kelstra.Pictavo");
    EXPECT_FALSE(post.hasHeader("Authorization"));
    // The fields go in this order, and "bytes" is the archive's file size. The device's locale is
    // not sent.
    EXPECT_EQ(post.body,
              R"({"deviceID":"ykPpTjefl5uLpnLjm0l6_etfJKS2For-mWGpXwVSBbk","model":"ThinkPad X1","osVersion":"24.04",)"
              R"("description":"Import stops at 40 %\nthen \"nothing\"","email":"me@example.org","bytes":4096})");

    // The upload carries the bearer token and the configured prefix's distribution header, and its
    // body is the whole archive.
    const auto& put = requests[1];
    EXPECT_EQ(put.method, "PUT");
    EXPECT_EQ(put.target, "/api/v1/diagnostics/T-81/archive");
    EXPECT_EQ(put.header("Authorization"), "Bearer tok.en-1");
    EXPECT_EQ(put.header("Content-Type"), "application/zip");
    EXPECT_EQ(put.header("X-Pictavo-Distribution"), "direct");
    EXPECT_EQ(put.bodyLength, 4096u);
}

TEST_F(DiagnosticUpload, EmptyReplyAddressIsSentAsEmptyText) {
    server.script({Reply::json(200, kTicket), Reply::json(200, kReceipt)});
    submit(archiveOf(100), "");
    const auto body = Json::parse(server.requests().at(0).body);
    ASSERT_TRUE(body.contains("email"));
    EXPECT_EQ(body["email"], "");
    EXPECT_FALSE(body.contains("locale"));
}

// 22 and 52,428,800 bytes are both accepted. Each submission makes two requests, hence four in
// all.
TEST_F(DiagnosticUpload, SizeBoundsAreInclusive) {
    for (const std::uintmax_t bytes : {std::uintmax_t{22}, std::uintmax_t{52'428'800}}) {
        server.script({Reply::json(200, kTicket), Reply::json(200, kReceipt)});
        EXPECT_EQ(submit(archiveOf(bytes)), kExpectedReceipt) << bytes;
        EXPECT_EQ(server.requests().back().bodyLength, bytes);
    }
    EXPECT_EQ(server.requests().size(), 4u);
}

// One byte below or above the bounds, or an empty file, fails with status 413 before any
// connection is opened, and nothing is logged.
TEST_F(DiagnosticUpload, ArchivesOutsideTheBoundsAreNotSent) {
    for (const std::uintmax_t bytes : {std::uintmax_t{0}, std::uintmax_t{21}, std::uintmax_t{52'428'801}}) {
        EXPECT_EQ(submitFailure(archiveOf(bytes)), BackendError::status(413)) << bytes;
    }
    // A directory is refused with the same 413 instead of being read.
    EXPECT_EQ(submitFailure(folder_), BackendError::status(413)) << "a folder is no archive";
    EXPECT_EQ(server.connectionCount(), 0u);
    EXPECT_TRUE(backendLines().empty());
}

TEST_F(DiagnosticUpload, MissingArchiveIsReportedAsMissing) {
    const BackendError error = submitFailure(folder_ / "gone.zip");
    EXPECT_EQ(error, BackendError::archiveMissing());
    EXPECT_STREQ(error.what(), "The log archive to send is missing.");
    EXPECT_EQ(server.connectionCount(), 0u);
}

// An announcement refused with a status, or dropped before an answer, ends the call at once. The
// request count only grows by one.
TEST_F(DiagnosticUpload, FailedAnnouncementIsNeverFollowedByAnUpload) {
    server.script({Reply::json(500, "{}")});
    EXPECT_EQ(submitFailure(archiveOf(100)), BackendError::status(500));
    EXPECT_EQ(server.requests().size(), 1u);

    server.script({Reply::drop()});
    EXPECT_EQ(submitFailure(archiveOf(100)).caseOf(), BackendError::Case::transport);
    EXPECT_EQ(server.requests().size(), 2u) << "the announcement is not retried";
}

// A ticket without an upload token, with a token that is not text, or with a token holding CR LF
// counts as an invalid response. No PUT follows, so the requests number exactly the tickets.
TEST_F(DiagnosticUpload, UnreadableTicketIsNeverFollowedByAnUpload) {
    const char* tickets[] = {
        R"({"id":"T-81","reference":"PIC-2931"})",
        R"({"id":"T-81","reference":"PIC-2931","uploadToken":7})",
        R"({"id":"T-81","reference":"PIC-2931","uploadToken":"a\r\nX-Injected: 1"})",
    };
    for (const char* ticket : tickets) {
        server.script({Reply::json(200, ticket)});
        EXPECT_EQ(submitFailure(archiveOf(100)), BackendError::invalidResponse()) << ticket;
    }
    EXPECT_EQ(server.requests().size(), std::size(tickets));
}

// The id is percent-encoded as one path segment: "/" becomes %2F, "?" %3F, "=" %3D and "#" %23,
// while the dots stay as they are.
TEST_F(DiagnosticUpload, TicketIdentifierStaysOneSegmentOfTheUploadPath) {
    server.script({Reply::json(200, R"({"id":"../../admin?x=1#f","reference":"R","uploadToken":"t"})"),
                   Reply::json(200, kReceipt)});
    submit(archiveOf(100));
    EXPECT_EQ(server.requests().at(1).target, "/api/v1/diagnostics/..%2F..%2Fadmin%3Fx%3D1%23f/archive");
}

// The retry repeats the same target, token and body length.
TEST_F(DiagnosticUpload, UploadWithoutAnAnswerIsRetriedOnce) {
    server.script({Reply::json(200, kTicket), Reply::drop(), Reply::json(200, kReceipt)});
    EXPECT_EQ(submit(archiveOf(512)), kExpectedReceipt);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].method, "PUT");
    EXPECT_EQ(requests[2].target, requests[1].target);
    EXPECT_EQ(requests[2].header("Authorization"), "Bearer tok.en-1");
    EXPECT_EQ(requests[2].bodyLength, 512u);

    // Two warnings are expected: the transport logs the dropped connection, then the retry logs
    // with the ticket's reference.
    const auto retries = logs.entries("backend", "WARNING");
    ASSERT_EQ(retries.size(), 2u) << logs.dump("backend");  // the transport's line, then the retry's
    EXPECT_EQ(retries[1].function, "submitDiagnostics(archive:description:email:device:)");
    EXPECT_THAT(retries[1].message,
                MatchesRegex("Diagnostic archive PIC-2931 upload failed before an answer \\(.+\\); trying once more"));
}

// After a second dropped PUT the transport error is thrown. The scripted receipt is never
// requested.
TEST_F(DiagnosticUpload, SecondUploadWithoutAnAnswerSurfaces) {
    server.script({Reply::json(200, kTicket), Reply::drop(), Reply::drop(), Reply::json(200, kReceipt)});
    EXPECT_EQ(submitFailure(archiveOf(512)).caseOf(), BackendError::Case::transport);
    EXPECT_EQ(server.requests().size(), 3u) << "no third attempt";
}

// A PUT refused with a status is not retried. The request counts add up across both scripts: 2,
// then 4.
TEST_F(DiagnosticUpload, RefusedOrUnreadableUploadIsNotRetried) {
    server.script({Reply::json(200, kTicket), Reply::json(503, "{}")});
    EXPECT_EQ(submitFailure(archiveOf(100)), BackendError::status(503));
    EXPECT_EQ(server.requests().size(), 2u);

    // A receipt without its other fields is an invalid response and is not retried.
    server.script({Reply::json(200, kTicket), Reply::json(200, R"({"id":"T-81"})")});
    EXPECT_EQ(submitFailure(archiveOf(100)), BackendError::invalidResponse());
    EXPECT_EQ(server.requests().size(), 4u);
}

// The PUT is held open until the stop is requested. Cancelling gives BackendError::cancelled(),
// with no second PUT and no warning logged.
TEST_F(DiagnosticUpload, CancelledUploadIsNotRetried) {
    server.script({Reply::json(200, kTicket), Reply::stall(), Reply::json(200, kReceipt)});
    std::stop_source stop;
    const fs::path archive = archiveOf(100);
    auto call = std::async(std::launch::async, [&] { return submitFailure(archive, stop.get_token()); });
    // Waits until the POST and the stalled PUT have both arrived, so the stop lands during the
    // upload.
    ASSERT_TRUE(server.waitForRequests(2));
    stop.request_stop();
    EXPECT_EQ(call.get(), BackendError::cancelled());
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(logs.entries("backend", "WARNING").empty()) << logs.dump("backend");
}

}  // namespace
}  // namespace tavo::testing
