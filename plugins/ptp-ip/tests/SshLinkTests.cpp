#include "plugins/ptp-ip/SshLink.hpp"

#include "plugins/ptp-ip/tests/TestSshServer.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

using ptpip::plugin::Clock;
using ptpip::plugin::SshLink;
using ptpip::plugin::testing::TestSshServer;

// Small writes (requests, window updates) must leave at once: held back
// until the camera acknowledges earlier bytes, every data phase stalls.
TEST(SshLink, SendsSmallWritesWithoutWaitingForAcknowledgement) {
    TestSshServer server("camera", "secret");
    SshLink link;
    ASSERT_EQ(link.connect("127.0.0.1", server.port(), Clock::now() + std::chrono::seconds(10), {}),
              DZSDK::DzErrorCode::None);
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(::getsockopt(link.fd(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
}

} // namespace
