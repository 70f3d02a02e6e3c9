/*
 * Exercises SSDPClient's M-SEARCH against a loopback UDP Responder that answers every request it
 * receives with a scripted list of datagrams. Each test builds a Responder and points search,
 * blockingSearch or announcedMACs at its destination instead of the multicast group. It then
 * checks the returned replies, the number of requests the responder saw, and the log lines
 * collected by LogCapture. Together the tests cover deduplication of replies, the predicate that
 * ends listening early, the extra send after a second, the reply cap and how a failed send
 * surfaces.
 */
#include "NetworkDiscovery/SSDPClient.hpp"
#include "NetworkDiscovery/tests/LogCapture.hpp"
#include "NetworkDiscovery/tests/LoopbackServers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace tavo {
namespace {

using namespace std::chrono_literals;

// A UDP responder on 127.0.0.1: answers every request with its scripted
// datagrams and counts the requests.
class Responder {
public:
    // The socket is bound in the initializer list before the thread starts, so destination() is
    // valid at once and run() never sees an unset fd_ or answers_.
    explicit Responder(std::vector<std::string> answers) : fd_(testing::boundSocket(SOCK_DGRAM)), answers_(std::move(answers)) {
        thread_ = std::thread([this] { run(); });
    }
    // Setting stop_ lets run() leave its loop within one 20 ms poll. The socket is closed only
    // after join, so run() never polls a closed descriptor.
    ~Responder() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    // The port is whatever boundSocket was given, read back with localPort, so the client sends
    // its requests here rather than to the multicast group.
    SSDPClient::Destination destination() const { return {"127.0.0.1", testing::localPort(fd_)}; }
    // requests_ is atomic, so the test thread can read it while run() increments it on the
    // responder thread.
    int requests() const { return requests_; }
    std::string lastRequest() const {
        std::lock_guard lock(mutex_);
        return last_;
    }

private:
    // Each received datagram is stored as the last request, counted, and then answered with every
    // scripted datagram in order, sent to the sender's address.
    void run() {
        char buffer[2048];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // A poll timeout or error only goes back to recheck stop_, which keeps shutdown
            // prompt.
            if (::poll(&p, 1, 20) <= 0) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            // Anything longer than 2048 bytes is truncated. The requests in these tests are 94 or
            // 131 bytes.
            const ssize_t got = ::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got <= 0) continue;
            {
                std::lock_guard lock(mutex_);
                last_.assign(buffer, static_cast<std::size_t>(got));
            }
            // Incremented only after last_ is stored, so a counted request's text is already in
            // place.
            ++requests_;
            for (const auto& answer : answers_) {
                ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
            }
        }
    }

    // Owned by the Responder and closed in its destructor.
    int fd_;
    std::vector<std::string> answers_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    mutable std::mutex mutex_;
    std::string last_;
    // The destructor joins this thread before closing fd_.
    std::thread thread_;
};

// Builds a 200 reply with fixed CACHE-CONTROL and LOCATION headers. An empty usn omits the USN
// header entirely, which usn() reports as nullopt. extra goes just before the blank line that ends
// the headers.
std::string answer(const std::string& usn, const std::string& extra = "") {
    std::string text = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: http://127.0.0.1:8080/desc.xml\r\n";
    if (!usn.empty()) text += "USN: " + usn + "\r\n";
    return text + extra + "\r\n";
}

// The last uuid group has twelve hex digits, so macFromUSN yields 0A:1B:2C:3D:4E:5F. The
// awaited-reply predicates below rely on that.
const std::string kClientCameraUSN = "uuid:00000000-0000-1010-8000-0A1B2C3D4E5F::urn:schemas-vuva-com:service:DigitalImaging:1";

// Seven datagrams reduce to three replies: two 200 answers with distinct USNs, plus one reply
// standing for both USN-less answers, which share an address and an absent USN. The 404, the
// NOTIFY and the ten bytes of non-HTTP are all dropped, and the replies keep their arrival order.
TEST(SSDPClient, KeepsEachAddressAndUSNOnceAndOnlyTwoHundredAnswers) {
    testing::LogCapture log;
    Responder responder({answer(kClientCameraUSN), answer("uuid:00000000-0000-1010-8000-0A1B2C3D4E5F::upnp:rootdevice"),
                         answer(""), answer(""), "HTTP/1.1 404 Not Found\r\n\r\n",
                         "NOTIFY * HTTP/1.1\r\nNT: upnp:rootdevice\r\n\r\n", std::string("\xff\xfe garbage", 10)});
    // Both sends are answered with all seven datagrams, so every answer arrives twice, yet the
    // result still holds three replies.
    const auto replies = SSDPClient::search("ssdp:all", 2, 600ms, nullptr, responder.destination());

    ASSERT_EQ(replies.size(), 3u) << log.all();
    EXPECT_EQ(replies[0].usn(), kClientCameraUSN);
    EXPECT_EQ(replies[1].usn(), "uuid:00000000-0000-1010-8000-0A1B2C3D4E5F::upnp:rootdevice");
    EXPECT_EQ(replies[2].usn(), std::nullopt);  // the two USN-less answers count once
    for (const auto& reply : replies) EXPECT_EQ(reply.address, "127.0.0.1");

    EXPECT_EQ(responder.requests(), 2);  // without a predicate: exactly two requests
    EXPECT_EQ(responder.lastRequest(), SSDPClient::request("ssdp:all", 2));
    // 94 bytes is the size of request("ssdp:all", 2), which SSDPResponseTests checks exactly.
    EXPECT_TRUE(log.contains("ssdp", SystemLogType::debug, "SSDP send 1 of 2: 94 bytes"));
    EXPECT_TRUE(log.contains("ssdp", SystemLogType::debug, "SSDP send 2 of 2: 94 bytes"));
    // 26 bytes is the 404 datagram: a 22-character status line plus two CRLFs.
    EXPECT_TRUE(log.contains("SSDP reply from 127.0.0.1 was not a 200 response (26 bytes); ignoring"));
    // A missing USN or SERVER header is logged as none.
    EXPECT_TRUE(log.contains("SSDP reply from 127.0.0.1: USN none, SERVER none, LOCATION http://127.0.0.1:8080/desc.xml"));
    EXPECT_TRUE(log.contains("ssdp", SystemLogType::info, ", MX 2, listening 600 ms"));
    EXPECT_TRUE(log.contains("ssdp", SystemLogType::info, "M-SEARCH done: 3 responder(s) in "));
}

// With a predicate, the matching reply stops listening long before the 30 s limit. The earlier,
// non-matching reply stays in front, and the awaited one comes last.
TEST(SSDPClient, TheAwaitedReplyEndsTheSearchAndComesLast) {
    testing::LogCapture log;
    Responder responder({answer("uuid:x-other"), answer(kClientCameraUSN)});
    const auto replies = SSDPClient::search(
        "ssdp:all", 2, 30s, [](const SSDPResponse& reply) { return reply.macFromUSN().has_value(); }, responder.destination());
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies.back().usn(), kClientCameraUSN);
    EXPECT_TRUE(log.contains("SSDP reply from 127.0.0.1 is the one being waited for; not listening any longer"));
    EXPECT_TRUE(log.contains(" or until the reply being waited for"));
}

// The predicate never matches, so after one second the client sends a third request. A 1500 ms
// window leaves room for that send. The one distinct answer counts once even though it arrives
// three times.
TEST(SSDPClient, AsksAThirdTimeWhenTheAwaitedReplyDoesNotCome) {
    testing::LogCapture log;
    Responder responder({answer("uuid:x-other")});
    const auto replies = SSDPClient::search(
        "ssdp:all", 2, 1500ms, [](const SSDPResponse&) { return false; }, responder.destination());
    EXPECT_EQ(replies.size(), 1u);
    EXPECT_EQ(responder.requests(), 3);
    EXPECT_TRUE(log.contains("SSDP send 3, asking again after a second without the awaited reply: 94 bytes"));
}

// A zero listening time, and a negative timeout for blockingSearch, return no replies even though
// the responder answers.
TEST(SSDPClient, ZeroTimeoutSendsTwiceAndDoesNotListen) {
    Responder responder({answer(kClientCameraUSN)});
    EXPECT_TRUE(SSDPClient::search("ssdp:all", 2, 0s, nullptr, responder.destination()).empty());
    EXPECT_TRUE(SSDPClient::blockingSearch("ssdp:all", 2, -1.0, nullptr, responder.destination()).empty());
}

// Every request is answered by maxRepliesPerSearch + 40 distinct replies followed by the awaited
// one.
TEST(SSDPClient, AFloodOfDistinctRepliesIsCapped) {
    std::vector<std::string> flood;
    for (std::size_t i = 0; i < SSDPClient::maxRepliesPerSearch + 40; ++i) flood.push_back(answer("uuid:flood-" + std::to_string(i)));
    flood.push_back(answer(kClientCameraUSN));
    testing::LogCapture log;
    Responder responder(flood);
    const auto replies = SSDPClient::search(
        "ssdp:all", 2, 5s, [](const SSDPResponse& reply) { return reply.macFromUSN().has_value(); }, responder.destination());
    // UDP on loopback may drop some of the flood; what arrives is capped, and the awaited reply still ends the search.
    EXPECT_LE(replies.size(), SSDPClient::maxRepliesPerSearch + 1);
    // The cap's log line is checked only when the cap was reached and the awaited reply got
    // through. Loopback UDP may drop enough of the flood to stay under the cap.
    if (!replies.empty() && replies.back().usn() == kClientCameraUSN && replies.size() > SSDPClient::maxRepliesPerSearch) {
        EXPECT_TRUE(log.contains("ignoring further ones except the one being waited for"));
    }
}

// Two of the three replies carry the same uuid, so they give a single MAC. The reply whose USN has
// no MAC adds nothing. 131 bytes is the M-SEARCH for the longer search target.
TEST(SSDPClient, AnnouncedMACsOfOneHost) {
    testing::LogCapture log;
    Responder responder({answer("uuid:no-mac"), answer(kClientCameraUSN),
                         answer("uuid:00000000-0000-1010-8000-0A1B2C3D4E5F::upnp:rootdevice")});
    const auto macs = SSDPClient::announcedMACs("127.0.0.1", "urn:schemas-vuva-com:service:DigitalImaging:1", 5s,
                                                responder.destination());
    ASSERT_EQ(macs.size(), 1u);
    EXPECT_EQ(macs[0].description(), "0A:1B:2C:3D:4E:5F");
    EXPECT_TRUE(log.contains("127.0.0.1 sent 2 SSDP reply(ies) of 2; MAC in its USN: 0A:1B:2C:3D:4E:5F"));
    EXPECT_TRUE(log.contains("SSDP send 1 of 2: 131 bytes"));

    // Replies of another host do not count for this one.
    EXPECT_TRUE(SSDPClient::announcedMACs("127.0.0.2", "ssdp:all", 300ms, responder.destination()).empty());
    EXPECT_TRUE(log.contains("127.0.0.2 sent 0 SSDP reply(ies) of 3; MAC in its USN: none"));
}

// search logs the failed send and then throws std::system_error. announcedMACs does not throw: it
// logs a warning and returns an empty list.
TEST(SSDPClient, ARefusedSendFailsTheSearchAndAnnouncedMACsIsEmpty) {
    testing::LogCapture log;
    // The kernel refuses a datagram to port 0 before anything is sent.
    const SSDPClient::Destination refused{"127.0.0.1", 0};
    EXPECT_THROW(SSDPClient::search("ssdp:all", 2, 1s, nullptr, refused), std::system_error);
    EXPECT_TRUE(log.contains("ssdp", SystemLogType::error, "SSDP send 1 of 2 failed (errno "));
    EXPECT_TRUE(log.contains("ssdp", SystemLogType::error, "M-SEARCH failed: "));
    EXPECT_TRUE(SSDPClient::announcedMACs("10.0.0.1", "ssdp:all", 1s, refused).empty());
    EXPECT_TRUE(log.contains("Could not ask 10.0.0.1 who it is by SSDP: "));
}

}  // namespace
}  // namespace tavo
