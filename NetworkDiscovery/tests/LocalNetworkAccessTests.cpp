/*
 * Tests LocalNetworkAccess: the LocalNetworkAccessState value type; Check, which turns
 * connection-state reports and two timers into a single first outcome; and the blocking check, run
 * against the loopback servers. A Check has a main timer and an optional quiet timer. Reports can
 * settle the outcome at once, and a timer settles it only while nothing else has. The blocking
 * check takes a host or, when none is given, the result of a gateway lookup. It rejects port 0 and
 * treats both a listener and a refusal as proof of access. The log assertions fix the exact
 * wording, category and level of each message.
 */
#include "NetworkDiscovery/LocalNetworkAccess.hpp"
#include "NetworkDiscovery/tests/LogCapture.hpp"
#include "NetworkDiscovery/tests/LoopbackServers.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace tavo {
namespace {

using namespace std::chrono_literals;
using State = LocalNetworkAccess::ConnectionState;

LocalNetworkAccess::Check makeCheck(std::optional<Seconds> quiet = 5s) {
    return LocalNetworkAccess::Check("192.168.1.1", 80, 60s, quiet);
}

TEST(LocalNetworkAccessState, Descriptions) {
    EXPECT_EQ(LocalNetworkAccessState::granted().description(), "granted");
    EXPECT_EQ(LocalNetworkAccessState::denied().description(), "denied");
    EXPECT_EQ(LocalNetworkAccessState::undetermined("bad port").description(), "undetermined(reason: \"bad port\")");
    // Undetermined states differ by their reason text, and equal states hash equally.
    EXPECT_NE(LocalNetworkAccessState::undetermined("a"), LocalNetworkAccessState::undetermined("b"));
    EXPECT_EQ(std::hash<LocalNetworkAccessState>{}(LocalNetworkAccessState::undetermined("a")),
              std::hash<LocalNetworkAccessState>{}(LocalNetworkAccessState::undetermined("a")));
}

TEST(LocalNetworkCheck, ConnectionReportsDecideTheOutcome) {
    struct Case {
        State state;
        bool denied;
        int error;
        std::optional<LocalNetworkAccessState> outcome;
    };
    // From these cases: setup and preparing settle nothing; a waiting refusal or reset is granted
    // only when the path is not denied; an unreachable host keeps waiting; a failure is denied if
    // the path is denied, granted on refusal, and otherwise undetermined with the error text;
    // ready is granted even when denied; cancelled is undetermined.
    for (const Case& c : {
             Case{State::setup, false, 0, std::nullopt},
             Case{State::preparing, true, 0, std::nullopt},
             Case{State::waiting, true, ECONNREFUSED, std::nullopt},  // a denied path is never taken for a refusal
             Case{State::waiting, false, ECONNREFUSED, LocalNetworkAccessState::granted()},
             Case{State::waiting, false, ECONNRESET, LocalNetworkAccessState::granted()},
             Case{State::waiting, false, EHOSTUNREACH, std::nullopt},
             Case{State::failed, true, ECONNREFUSED, LocalNetworkAccessState::denied()},
             Case{State::failed, false, ECONNREFUSED, LocalNetworkAccessState::granted()},
             Case{State::failed, false, EPERM, LocalNetworkAccessState::undetermined("Operation not permitted")},
             Case{State::ready, true, 0, LocalNetworkAccessState::granted()},
             Case{State::cancelled, false, 0, LocalNetworkAccessState::undetermined("cancelled")},
         }) {
        auto check = makeCheck();
        // The error text is strerror's text only when there is an error, which is why the EPERM
        // case expects "Operation not permitted" as the reason.
        check.report(c.state, c.denied, c.error, c.error ? std::strerror(c.error) : "");
        EXPECT_EQ(check.outcome(), c.outcome) << static_cast<int>(c.state) << " " << c.error;
    }
}

TEST(LocalNetworkCheck, TheFirstOutcomeWins) {
    testing::LogCapture log;
    // Once ready grants access, the later report and both timers change nothing, and only one
    // result line is logged.
    auto check = makeCheck();
    check.report(State::ready, false, 0, "");
    check.report(State::cancelled, false, 0, "");
    check.quietTimerFired();
    check.mainTimerFired();
    EXPECT_EQ(check.outcome(), LocalNetworkAccessState::granted());
    EXPECT_EQ(log.count("Local network check against 192.168.1.1: "), 1u);
    EXPECT_TRUE(log.contains("local-network", SystemLogType::defaultType, "Local network check against 192.168.1.1: granted after "));
}

// A denial seen on the path makes the quiet timer settle nothing, so only the 60 s main timer
// turns it into denied; access that becomes ready before then is granted, as the next test shows.
TEST(LocalNetworkCheck, ADenialSeenWaitsForTheMainTimer) {
    testing::LogCapture log;
    auto check = makeCheck();
    check.report(State::waiting, true, 0, "");
    EXPECT_TRUE(check.denialSeen());
    check.quietTimerFired();
    EXPECT_EQ(check.outcome(), std::nullopt);
    check.mainTimerFired();
    EXPECT_EQ(check.outcome(), LocalNetworkAccessState::denied());
    EXPECT_TRUE(log.contains("192.168.1.1:80 waiting: the path reports local network denied (prompt pending, or declined)"));
    EXPECT_TRUE(log.contains("192.168.1.1:80 still denied by the path after 60 s; treating Local Network as denied"));
}

TEST(LocalNetworkCheck, ADenialThenReadyIsGranted) {
    auto check = makeCheck();
    check.report(State::waiting, true, 0, "");
    check.report(State::ready, false, 0, "");
    EXPECT_EQ(check.outcome(), LocalNetworkAccessState::granted());
}

// With a quiet timer, its expiry ends the check as undetermined at an info level. Without one,
// only the main timer ends the check, and that is logged as an error.
TEST(LocalNetworkCheck, SilenceEndsAtTheQuietOrTheMainTimer) {
    testing::LogCapture log;
    auto quiet = makeCheck(5s);
    quiet.quietTimerFired();
    EXPECT_EQ(quiet.outcome(), LocalNetworkAccessState::undetermined("no answer from 192.168.1.1 within 5 s"));
    EXPECT_TRUE(log.contains("local-network", SystemLogType::info,
                             "192.168.1.1:80 gave no answer within 5 s and the path reported no denial; no prompt is showing, so not waiting longer"));

    LocalNetworkAccess::Check recheck("192.168.1.1", 80, 3s, std::nullopt);
    recheck.quietTimerFired();
    EXPECT_EQ(recheck.outcome(), std::nullopt);
    recheck.mainTimerFired();
    EXPECT_EQ(recheck.outcome(), LocalNetworkAccessState::undetermined("no answer from 192.168.1.1 within 3 s"));
    EXPECT_TRUE(log.contains("local-network", SystemLogType::error, "192.168.1.1:80 gave no answer within 3 s"));

    // The reason uses whole seconds rounded down, so 500 ms reads as "within 0 s".
    LocalNetworkAccess::Check subSecond("192.168.1.1", 80, 500ms, std::nullopt);
    subSecond.mainTimerFired();
    EXPECT_EQ(subSecond.outcome(), LocalNetworkAccessState::undetermined("no answer from 192.168.1.1 within 0 s"));
}

TEST(LocalNetworkAccess, ALoopbackListenerOrRefusalIsGranted) {
    testing::LogCapture log;
    testing::Listener listener;
    // The start line prints the main timeout with three decimals, here 10.000 s.
    EXPECT_EQ(LocalNetworkAccess::check("127.0.0.1", listener.port, 10s, 5s), LocalNetworkAccessState::granted());
    EXPECT_TRUE(log.contains("Checking local network access against 127.0.0.1:" + std::to_string(listener.port) +
                             ", waiting up to 10.000 s for the system prompt"));
    // A port where nothing listens refuses the connection, and that refusal also counts as
    // granted.
    EXPECT_EQ(LocalNetworkAccess::check("127.0.0.1", testing::refusingPort(), 10s, std::nullopt), LocalNetworkAccessState::granted());
}

// SilentPort's full accept queue gets no answer to the connect, so the 300 ms quiet timer ends the
// check, and the reason reads as 0 s.
TEST(LocalNetworkAccess, ASilentHostIsUndeterminedAtTheQuietTimeout) {
    testing::SilentPort silent;
    EXPECT_EQ(LocalNetworkAccess::check("127.0.0.1", silent.port, 10s, 300ms),
              LocalNetworkAccessState::undetermined("no answer from 127.0.0.1 within 0 s"));
}

TEST(LocalNetworkAccess, NoHostAndNoGatewayOrABadPortAreUndetermined) {
    testing::LogCapture log;
    // With no host and a gateway lookup that finds none, the check is skipped and logged as an
    // error.
    EXPECT_EQ(LocalNetworkAccess::check(std::nullopt, 80, 3s, std::nullopt, [] { return std::nullopt; }),
              LocalNetworkAccessState::undetermined("no local network detected"));
    EXPECT_TRUE(log.contains("local-network", SystemLogType::error, "Local network check skipped: no local network detected"));
    // Port 0 is rejected before any connection attempt.
    EXPECT_EQ(LocalNetworkAccess::check("127.0.0.1", 0, 3s, std::nullopt), LocalNetworkAccessState::undetermined("bad port"));
    EXPECT_TRUE(log.contains("Local network check skipped: 0 is not a valid port"));
}

TEST(LocalNetworkAccess, TheGatewayStandsInForAMissingHost) {
    testing::Listener listener;
    EXPECT_EQ(LocalNetworkAccess::check(std::nullopt, listener.port, 10s, std::nullopt, [] { return std::string("127.0.0.1"); }),
              LocalNetworkAccessState::granted());
}

// Only a gateway that is found is checked for being non-empty, so the test also passes on a
// machine with no default route.
TEST(LocalNetworkAccess, DefaultGatewayIsReadWithoutTraffic) {
    const auto gateway = LocalNetworkAccess::defaultGateway();
    if (gateway) {
        EXPECT_FALSE(gateway->empty());
    }
}

}  // namespace
}  // namespace tavo
