// SSDP searches sent to the multicast group, as the application sends them.
// Joining the group needs a network of our own: the test runs itself again in
// a private network namespace (loopback only) and skips where it cannot.

#include "tools/camera-sim/tests/SimProcess.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace camsim::testing;

namespace {

// Set only in the re-run inside the namespace, so that run does the test itself instead of
// starting another copy.
constexpr const char* kInsideMarker = "CAMSIM_TEST_IN_PRIVATE_NETNS";

std::vector<std::string> searchGroup(const std::string& st) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    in_addr loopback{};
    ::inet_pton(AF_INET, "127.0.0.1", &loopback);
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    ::inet_pton(AF_INET, "239.255.255.250", &group.sin_addr);
    const std::string request =
        "M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: \"ssdp:discover\"\r\nMX: 2\r\nST: " + st + "\r\n\r\n";
    ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group);
    std::vector<std::string> replies;
    char buffer[8192];
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 1000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        replies.emplace_back(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return replies;
}

} // namespace

TEST(SsdpMulticast, AnswersSearchesSentToTheGroup) {
    // The outer run skips unless both unshare -n and the ip tool work, then runs its own binary in
    // a new network namespace, filtered to this one test. It passes only when that run exits with
    // status 0.
    if (std::getenv(kInsideMarker) == nullptr) {
        if (std::system("unshare -n true >/dev/null 2>&1") != 0 || std::system("command -v ip >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "no private network namespace can be made here";
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        const std::string command = std::string(kInsideMarker) + "=1 unshare -n '" + self +
                                    "' --gtest_filter=SsdpMulticast.AnswersSearchesSentToTheGroup";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the run inside the namespace failed";
        return;
    }
    ASSERT_EQ(std::system("ip link set lo up && ip link set lo multicast on && ip route add 239.0.0.0/8 dev lo"), 0);
    const auto dir = freshDir("multicast");
    // --no-ssh leaves only discovery and HTTP running, so the password is never used.
    SimProcess sim({"--state", (dir / "state").string(), "--generate", "1", "--no-ssh", "--ssdp-multicast"}, "unused");
    ASSERT_TRUE(sim.ready()) << sim.readyLine();
    auto replies = searchGroup("urn:schemas-vuva-com:service:DigitalImaging:1");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_NE(replies[0].find("LOCATION: http://127.0.0.1:" + std::to_string(sim.port("http")) + "/description.xml"),
              std::string::npos);
    // A search for ssdp:all gets four replies, against one for the single service type above.
    EXPECT_EQ(searchGroup("ssdp:all").size(), 4u);
    sim.terminate();
    std::filesystem::remove_all(dir);
}
