// Network discovery against a camera in a private network namespace pair: a
// "host" namespace where the code under test runs and a "camera" namespace
// with a TCP service, an SSDP responder and a fixed MAC address, joined by a
// veth pair. No packet leaves the two namespaces. Needs root (CAP_SYS_ADMIN
// and CAP_NET_ADMIN); the cases skip with a clear message where namespaces
// cannot be made.

#include "NetworkDiscovery/ARPTable.hpp"
#include "NetworkDiscovery/LANPathWatcher.hpp"
#include "NetworkDiscovery/LocalNetworkAccess.hpp"
#include "NetworkDiscovery/MACAddressLocator.hpp"
#include "NetworkDiscovery/NetworkCameraPresenceProbe.hpp"
#include "NetworkDiscovery/SSDPClient.hpp"
#include "NetworkDiscovery/SSDPLocator.hpp"
#include "NetworkDiscovery/TCPReachability.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace tavo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kHostNamespace = PICTAVO_NETNS_HOST;
constexpr const char* kCameraNamespace = PICTAVO_NETNS_PEER;
constexpr const char* kHostAddress = "10.231.7.1";
constexpr const char* kCameraAddress = "10.231.7.2";
constexpr const char* kNobodyAddress = "10.231.7.77";
// Assigned to veth-cam before the link comes up; the neighbour table, the SSDP reply and every
// locator in the tests are expected to yield this MAC.
constexpr const char* kCameraMACText = "02:5a:11:22:33:44";
constexpr std::uint16_t kServicePort = 2222;      // the camera's service, listening
constexpr std::uint16_t kServiceOffPort = 2223;   // nothing listens: the service is off
// The tests expect macFromUSN() on this reply to return cameraMAC(), so the USN's tail must stay
// in step with kCameraMACText.
const char* const kCameraUSN = "uuid:00000000-0000-1010-8000-025A11223344::upnp:rootdevice";

// Output is thrown away and std::system's status is returned; callers treat any non-zero status as
// failure.
int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// Failures are ignored, so this can run whether or not either namespace exists.
void deleteNamespaces() {
    run(std::string("ip netns del ") + kHostNamespace);
    run(std::string("ip netns del ") + kCameraNamespace);
}

// `ip netns add` leaves a file per namespace under /run/netns; an fd opened on it is what setns
// accepts.
int openNamespace(const char* name) { return ::open((std::string("/run/netns/") + name).c_str(), O_RDONLY | O_CLOEXEC); }

// The camera: a TCP listener on the service port and an SSDP responder on
// the multicast group, until its parent goes away.
[[noreturn]] void runCamera(int namespaceFd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The child joins the camera namespace before creating any socket, so both sockets live there;
    // each failing step exits with its own code, 2 to 5, and _exit skips the atexit handlers
    // inherited from the test process.
    if (::setns(namespaceFd, CLONE_NEWNET) != 0) ::_exit(2);
    const int service = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(service, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kServicePort);
    ::inet_pton(AF_INET, kCameraAddress, &address.sin_addr);
    // Connections are accepted and closed at once below: a reachability probe needs only the
    // completed handshake.
    if (::bind(service, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(service, 16) != 0) ::_exit(3);

    const int ssdp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ::setsockopt(ssdp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    group.sin_addr.s_addr = htonl(INADDR_ANY);
    // Bound to any address on the SSDP port so datagrams sent to the multicast group reach this
    // socket.
    if (::bind(ssdp, reinterpret_cast<sockaddr*>(&group), sizeof group) != 0) ::_exit(4);
    ip_mreq membership{};
    ::inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
    ::inet_pton(AF_INET, kCameraAddress, &membership.imr_interface);
    if (::setsockopt(ssdp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) ::_exit(5);

    // Built once; its LOCATION carries kServicePort, which the SSDP test expects locationPort() to
    // return.
    const std::string reply = std::string("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: http://") + kCameraAddress +
                              ":" + std::to_string(kServicePort) + "/desc.xml\r\nST: upnp:rootdevice\r\nUSN: " + kCameraUSN + "\r\n\r\n";
    char buffer[2048];
    for (;;) {
        pollfd fds[2] = {{service, POLLIN, 0}, {ssdp, POLLIN, 0}};
        // No timeout: the loop ends only when TearDownTestSuite or the parent-death signal kills
        // the process; a failed or interrupted poll just retries.
        if (::poll(fds, 2, -1) <= 0) continue;
        if (fds[0].revents & POLLIN) {
            const int client = ::accept(service, nullptr, nullptr);
            if (client >= 0) ::close(client);
        }
        if (fds[1].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got = ::recvfrom(ssdp, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*>(&from), &length);
            // Only datagrams beginning with M-SEARCH get a reply, sent unicast to the sender's
            // address and port, whatever search target they ask for; anything else is ignored.
            if (got > 0 && std::strncmp(buffer, "M-SEARCH", 8) == 0) {
                ::sendto(ssdp, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
            }
        }
    }
}

class NetnsDiscovery : public ::testing::Test {
protected:
    // On any failure this stores skipReason and leaves ready false, so every test's SetUp skips
    // instead of failing.
    static void SetUpTestSuite() {
        if (::geteuid() != 0) {
            skipReason = "network namespaces need root";
            return;
        }
        deleteNamespaces();  // what an interrupted earlier run may have left
        const std::string h = std::string("ip -n ") + kHostNamespace + " ";
        const std::string c = std::string("ip -n ") + kCameraNamespace + " ";
        // Order matters: both namespaces exist before the veth pair, whose peer is moved into the
        // camera namespace at creation; the MAC is set before the link comes up; the multicast
        // routes carry SSDP over the veth; the default route makes the camera address the host's
        // gateway.
        const std::vector<std::string> steps = {
            std::string("ip netns add ") + kHostNamespace,
            std::string("ip netns add ") + kCameraNamespace,
            h + "link add veth-host type veth peer name veth-cam netns " + kCameraNamespace,
            c + "link set veth-cam address " + kCameraMACText,
            h + "addr add " + kHostAddress + "/24 dev veth-host",
            c + "addr add " + kCameraAddress + "/24 dev veth-cam",
            h + "link set lo up",
            c + "link set lo up",
            h + "link set veth-host up",
            c + "link set veth-cam up",
            h + "route add 224.0.0.0/4 dev veth-host",
            c + "route add 224.0.0.0/4 dev veth-cam",
            h + "route add default via " + kCameraAddress,
        };
        for (const auto& step : steps) {
            // The first failing step stops setup, and the namespaces are removed so no half-built
            // pair is left behind.
            if (run(step) != 0) {
                skipReason = "cannot make a private network namespace pair here (" + step + " failed)";
                deleteNamespaces();
                return;
            }
        }
        // Opened before fork so the child inherits the fd for setns; the parent closes its own
        // copy right after.
        const int cameraNamespace = openNamespace(kCameraNamespace);
        if (cameraNamespace < 0) {
            skipReason = "cannot open the camera's network namespace";
            deleteNamespaces();
            return;
        }
        camera = ::fork();
        if (camera == 0) runCamera(cameraNamespace);
        ::close(cameraNamespace);
        // Set only when fork succeeded; TearDownTestSuite deletes the namespaces only in that
        // case, since the failure paths have already deleted them.
        ready = camera > 0;
        if (!ready) {
            skipReason = "cannot start the camera process";
            deleteNamespaces();
            return;
        }
        // Wait until the camera's service listens.
        inHost([] {
            // Up to 100 tries of at most 200 ms plus a 50 ms pause, about 25 s in all, ending at
            // the first open connection; if none opens, setup still counts as ready and the tests
            // fail rather than skip.
            for (int i = 0; i < 100; ++i) {
                if (TCPReachability::attempt(kCameraAddress, kServicePort, 200ms) == TCPProbeResult::open) return;
                std::this_thread::sleep_for(50ms);
            }
        });
    }

    static void TearDownTestSuite() {
        if (camera > 0) {
            ::kill(camera, SIGKILL);
            ::waitpid(camera, nullptr, 0);
            camera = -1;
        }
        if (ready) deleteNamespaces();
        ready = false;
    }

    void SetUp() override {
        // Skipping from SetUp keeps the test body from running.
        if (!ready) GTEST_SKIP() << "Skipping the private-namespace test: " << skipReason;
    }

    // Runs `work` on a thread that lives in the host namespace; threads it
    // starts inherit the namespace.
    static void inHost(const std::function<void()>& work) {
        // setns changes only the calling thread's network namespace, so the test's main thread
        // stays where it was; work is captured by reference and outlives the thread because of the
        // join. A failed ASSERT only returns from this lambda, skipping work.
        std::thread thread([&] {
            const int fd = openNamespace(kHostNamespace);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0) << std::strerror(errno);
            ::close(fd);
            work();
        });
        thread.join();
    }

    // The result of parse is dereferenced unchecked; kCameraMACText must stay parseable.
    static MACAddress cameraMAC() { return *MACAddress::parse(kCameraMACText); }

    // Each call makes a fresh random UUID; only the MAC and the last-known endpoint vary between
    // the probe cases.
    static CameraConfiguration configuration(MACAddress mac, std::optional<CameraEndpoint> lastKnown) {
        return CameraConfiguration{UUID::random(), "Netns Camera", CameraSourceKind{"vuva.camera-remote-sdk"},
                                   CameraIdentity{"Vuva", "VCE-7M4", HardwareIdentifier::macAddress(mac)}, std::move(lastKnown),
                                   CameraCredentials::empty};
    }

    // Static state shared by the whole suite: written once in SetUpTestSuite, read by each SetUp
    // and by TearDownTestSuite.
    static inline std::string skipReason;
    static inline bool ready = false;
    static inline pid_t camera = -1;
};

TEST_F(NetnsDiscovery, ARealNeighbourEntryIsFoundByMACAddress) {
    inHost([] {
        // Connecting first makes the kernel resolve the camera's MAC, so a neighbour entry exists
        // before the table is read.
        ASSERT_EQ(TCPReachability::check(kCameraAddress, kServicePort, 2s), TCPProbeResult::open);
        const ARPTable table = ARPTable::current();
        EXPECT_EQ(table.ipv4Address(cameraMAC()), kCameraAddress);
        bool named = false;
        // Passes if any entry pairs the camera's MAC with veth-host.
        for (const auto& entry : table.entries) named |= entry.mac == cameraMAC() && entry.interfaceName == "veth-host";
        EXPECT_TRUE(named);
        EXPECT_EQ(table.macAddresses(kCameraAddress), std::vector<MACAddress>{cameraMAC()});

        MACAddressLocator locator(2s, kServicePort);
        // The hint carries port 22, while the expected answer is the camera's address with no
        // port.
        EXPECT_EQ(locator.locate(cameraMAC(), CameraEndpoint::network(kCameraAddress, 22), {}), CameraEndpoint::network(kCameraAddress));
    });
}

TEST_F(NetnsDiscovery, AMulticastSSDPSearchIsAnswered) {
    inHost([] {
        const auto replies = SSDPClient::search("ssdp:all", 2, 1500ms);
        // Exactly one reply is expected, since the responder is the only SSDP listener in the two
        // namespaces and answers every M-SEARCH, ssdp:all included.
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].address, kCameraAddress);
        EXPECT_EQ(replies[0].macFromUSN(), cameraMAC());
        EXPECT_EQ(replies[0].locationPort(), kServicePort);

        EXPECT_EQ(SSDPClient::announcedMACs(kCameraAddress, "upnp:rootdevice", 2s), std::vector<MACAddress>{cameraMAC()});

        SSDPLocator locator(2s, 1s);
        EXPECT_EQ(locator.locate(cameraMAC(), std::nullopt, {}), CameraEndpoint::network(kCameraAddress));
        // A successful locate is expected to leave a proof for this MAC and address in the
        // process-wide VerifiedAddressMemory, which outlives this test.
        EXPECT_TRUE(VerifiedAddressMemory::shared().proofAge(cameraMAC(), kCameraAddress));
    });
}

TEST_F(NetnsDiscovery, ThePresenceProbeTellsReadyOnTheNetworkAndNotSeen) {
    inHost([] {
        const auto endpoint = CameraEndpoint::network(kCameraAddress);
        NetworkCameraPresenceProbe serviceOn(kServicePort, 1s, nullptr, "upnp:rootdevice");
        EXPECT_EQ(serviceOn.observe(configuration(cameraMAC(), endpoint), false, {}), PresenceObservation::ready(endpoint));

        NetworkCameraPresenceProbe serviceOff(kServiceOffPort, 1s, nullptr, "upnp:rootdevice");
        // Same camera and address, but nothing listens on kServiceOffPort: the expected result is
        // onNetwork rather than ready.
        EXPECT_EQ(serviceOff.observe(configuration(cameraMAC(), endpoint), false, {}), PresenceObservation::onNetwork(endpoint));

        // Another camera's MAC at that address: the neighbour table names the device there.
        const MACAddress stranger(MACAddress::Bytes{0x02, 0x5a, 0, 0, 0, 0x99});
        // The neighbour table maps the camera's address to cameraMAC(), so a configuration with
        // another MAC there is expected to come out notSeen.
        EXPECT_EQ(serviceOn.observe(configuration(stranger, endpoint), false, {}), PresenceObservation::notSeen());
        // Nobody at the last known address, and the thorough check's SSDP recovery finds the camera elsewhere.
        EXPECT_EQ(serviceOn.observe(configuration(cameraMAC(), CameraEndpoint::network(kNobodyAddress)), false, {}),
                  PresenceObservation::ready(endpoint));  // the neighbour table's hint is the second candidate
        NetworkCameraPresenceProbe withRecovery(kServicePort, 1s, std::make_shared<SSDPLocator>(2s, 1s), "upnp:rootdevice");
        // The SSDP recovery locator finds only the camera, whose MAC is not the stranger's, so
        // even the thorough check (true) is expected to end in notSeen.
        EXPECT_EQ(withRecovery.observe(configuration(stranger, CameraEndpoint::network(kNobodyAddress)), true, {}),
                  PresenceObservation::notSeen());
    });
}

TEST_F(NetnsDiscovery, TheLANWatcherAndTheLocalNetworkCheckSeeTheNamespace) {
    inHost([] {
        auto stream = LANPathWatcher::availability();
        std::stop_source timeout;
        // Caps the wait at about 10 s (100 × 100 ms). When the test ends, the jthread's destructor
        // requests stop and joins, so the loop exits early; timeout is declared first and so is
        // destroyed after guard, which keeps request_stop's target alive.
        std::jthread guard([&](std::stop_token done) {
            for (int i = 0; i < 100 && !done.stop_requested(); ++i) std::this_thread::sleep_for(100ms);
            timeout.request_stop();
        });
        EXPECT_EQ(stream.next(timeout.get_token()), true);

        // This is the default route added during setup.
        EXPECT_EQ(LocalNetworkAccess::defaultGateway(), kCameraAddress);
        EXPECT_EQ(LocalNetworkAccess::check(std::nullopt, kServicePort, 3s, std::nullopt), LocalNetworkAccessState::granted());
        // Granted with the port closed as well as open, so the expected result does not depend on
        // the service answering.
        EXPECT_EQ(LocalNetworkAccess::check(std::nullopt, kServiceOffPort, 3s, std::nullopt), LocalNetworkAccessState::granted());
    });
}

}  // namespace
}  // namespace tavo
