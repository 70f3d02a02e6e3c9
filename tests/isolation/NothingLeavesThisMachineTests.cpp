// Tests start the program, simulated cameras and discovery, which look up host
// names and send multicast. They must run in a network namespace where only
// loopback is up (scripts/isolated), so that none of it leaves this machine.
// Connecting a UDP socket sends nothing; it only asks the kernel for a route.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct Destination {
    const char* name;
    int family;
    const char* address;
};

// What connect() says about `destination`: 0 when a route exists, else errno.
// EAFNOSUPPORT (a machine without IPv6) is as good as no route.
int routeTo(const Destination& destination) {
    const int fd = ::socket(destination.family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int result = 0;
    if (destination.family == AF_INET) {
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_port = htons(9);
        ::inet_pton(AF_INET, destination.address, &peer.sin_addr);
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    } else {
        sockaddr_in6 peer{};
        peer.sin6_family = AF_INET6;
        peer.sin6_port = htons(9);
        ::inet_pton(AF_INET6, destination.address, &peer.sin6_addr);
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
    }
    const int error = result == 0 ? 0 : errno;
    ::close(fd);
    return error;
}

TEST(NothingLeavesThisMachine, NoAddressBeyondLoopbackIsRoutable) {
    // Documentation addresses (never assigned), a private one, and the SSDP group.
    const Destination beyond[] = {
        {"a public IPv4 address", AF_INET, "192.0.2.1"},
        {"a private IPv4 address", AF_INET, "10.0.0.1"},
        {"the SSDP multicast group", AF_INET, "239.255.255.250"},
        {"a public IPv6 address", AF_INET6, "2001:db8::1"},
    };
    for (const auto& destination : beyond) {
        const int error = routeTo(destination);
        EXPECT_TRUE(error == ENETUNREACH || error == EAFNOSUPPORT || error == EHOSTUNREACH)
            << destination.name << " (" << destination.address << ") is routable from here ("
            << (error == 0 ? std::string("connect succeeded") : std::string(std::strerror(error)))
            << "): run the tests through scripts/isolated (make test does), so nothing they start leaves this machine";
    }
}

TEST(NothingLeavesThisMachine, LoopbackStillWorks) {
    EXPECT_EQ(routeTo({"loopback", AF_INET, "127.0.0.1"}), 0)
        << "loopback is down: scripts/isolated brings it up before the tests start";
}

}  // namespace
