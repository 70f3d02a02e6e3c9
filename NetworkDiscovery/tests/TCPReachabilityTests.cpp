/*
 * Probes TCPReachability::check and isOpen against loopback helpers: a listening socket, a port
 * that refuses, and a port that never completes a connection. The tests check each TCPProbeResult,
 * the port-0 guard, the log lines and concurrent use.
 */
#include "NetworkDiscovery/TCPReachability.hpp"
#include "NetworkDiscovery/tests/LogCapture.hpp"
#include "NetworkDiscovery/tests/LoopbackServers.hpp"

#include <gtest/gtest.h>

#include <future>

namespace tavo {
namespace {

using namespace std::chrono_literals;

TEST(TCPReachability, ListeningPortIsOpenAndLogged) {
    testing::LogCapture log;
    testing::Listener listener;
    EXPECT_EQ(TCPReachability::check("127.0.0.1", listener.port, 5s), TCPProbeResult::open);
    EXPECT_TRUE(log.contains("tcp", SystemLogType::debug, "127.0.0.1:" + std::to_string(listener.port) + " open in "));
    // The timeout is logged with three decimals, so 5s appears as 5.000 s.
    EXPECT_TRUE(log.contains(", timeout 5.000 s"));
    EXPECT_TRUE(TCPReachability::isOpen("127.0.0.1", listener.port, 5s));
}

TEST(TCPReachability, ClosedPortIsRefused) {
    const auto port = testing::refusingPort();
    EXPECT_EQ(TCPReachability::check("127.0.0.1", port, 5s), TCPProbeResult::refused);
    EXPECT_FALSE(TCPReachability::isOpen("127.0.0.1", port, 5s));
}

// Nothing refuses or accepts here, so the result comes from the 300 ms deadline running out.
TEST(TCPReachability, SilentPortIsUnreachableAtTheDeadline) {
    testing::SilentPort silent;
    EXPECT_EQ(TCPReachability::check("127.0.0.1", silent.port, 300ms), TCPProbeResult::unreachable);
}

// Port 0 is rejected with an error log and reported as unreachable, not refused.
TEST(TCPReachability, PortZeroIsRefusedWithoutAConnection) {
    testing::LogCapture log;
    EXPECT_EQ(TCPReachability::check("127.0.0.1", 0, 1s), TCPProbeResult::unreachable);
    EXPECT_TRUE(log.contains("tcp", SystemLogType::error, "127.0.0.1: port 0 is not a valid TCP port; treating as unreachable"));
}

// Two probes run at once, and each reports its own port's result, so outcomes do not cross between
// concurrent calls.
TEST(TCPReachability, ConcurrentProbesEachGetTheirOwnOutcome) {
    testing::Listener listener;
    const auto refused = testing::refusingPort();
    auto a = std::async(std::launch::async, [&] { return TCPReachability::check("127.0.0.1", listener.port, 5s); });
    auto b = std::async(std::launch::async, [&] { return TCPReachability::check("127.0.0.1", refused, 5s); });
    EXPECT_EQ(a.get(), TCPProbeResult::open);
    EXPECT_EQ(b.get(), TCPProbeResult::refused);
}

TEST(TCPReachability, CaseNames) {
    EXPECT_EQ(caseName(TCPProbeResult::open), "open");
    EXPECT_EQ(caseName(TCPProbeResult::refused), "refused");
    EXPECT_EQ(caseName(TCPProbeResult::unreachable), "unreachable");
}

}  // namespace
}  // namespace tavo
