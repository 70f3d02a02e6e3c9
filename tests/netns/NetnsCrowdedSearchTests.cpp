// Camera searches on a crowded LAN, on real sockets in a private network
// namespace pair: a "host" namespace where the code under test runs and a
// "crowd" namespace with one real camera (an SSDP responder and its device
// description), one responder whose LOCATION points at another device, and
// many responders that answer SSDP from addresses nobody holds, so every
// connection to them stays silent until its time-out. No packet leaves the
// two namespaces. Needs root; the cases skip with a clear message where
// namespaces cannot be made. The measured times are printed and asserted
// only as generous bounds: a loaded machine makes them slower, not red.

#include "NetworkDiscovery/SSDPClient.hpp"
#include "NetworkDiscovery/SSDPLocator.hpp"
#include "NetworkDiscovery/TCPReachability.hpp"
#include "plugins/ptp-ip/SsdpCameraFinder.hpp"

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

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavo {
namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;

constexpr const char* kHostNamespace = PICTAVO_NETNS_HOST;
constexpr const char* kCrowdNamespace = PICTAVO_NETNS_PEER;
constexpr const char* kHostAddress = "10.231.13.1";
constexpr const char* kCameraAddress = "10.231.13.2";
constexpr const char* kRedirectingAddress = "10.231.13.3";  // held by nobody; its LOCATION names the next one
constexpr const char* kElsewhereAddress = "10.231.13.4";    // serves a camera's description too
constexpr const char* kCameraMACText = "02:5a:11:22:33:55";
constexpr std::uint16_t kHttpPort = 8080;
constexpr int kSilentResponders = 40;  // at 10.231.13.100 and up, held by nobody

std::string silentAddress(int index) { return "10.231.13." + std::to_string(100 + index); }

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

void deleteNamespaces() {
    run(std::string("ip netns del ") + kHostNamespace);
    run(std::string("ip netns del ") + kCrowdNamespace);
}

int openNamespace(const char* name) { return ::open((std::string("/run/netns/") + name).c_str(), O_RDONLY | O_CLOEXEC); }

std::string description(const std::string& model) {
    return "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<friendlyName>Crowd camera</friendlyName><manufacturer>Vuva</manufacturer><modelName>" +
           model + "</modelName><UDN>uuid:00000000-0000-1010-8000-025A11223355</UDN></device></root>";
}

std::string reply(const std::string& location, const std::string& macHex) {
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nLOCATION: " + location +
           "\r\nST: urn:schemas-vuva-com:service:DigitalImaging:1\r\nUSN: uuid:00000000-0000-1010-8000-" + macHex +
           "::urn:schemas-vuva-com:service:DigitalImaging:1\r\n\r\n";
}

// A UDP socket that sends from `address`, which this namespace need not hold.
int replySocket(const std::string& address) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_FREEBIND, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_IP, IP_TRANSPARENT, &one, sizeof one);  // lets it send from there too
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) ::_exit(6);
    return fd;
}

int httpListener(const char* address) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kHttpPort);
    ::inet_pton(AF_INET, address, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 64) != 0) ::_exit(3);
    return fd;
}

void serveOne(int listener, const std::string& body) {
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0) return;
    char request[2048];
    [[maybe_unused]] const auto got = ::recv(client, request, sizeof request, 0);
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                                 std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    [[maybe_unused]] const auto sent = ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
    ::close(client);
}

// The crowd: answers every M-SEARCH from every responder, until its parent goes.
[[noreturn]] void runCrowd(int namespaceFd) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::setns(namespaceFd, CLONE_NEWNET) != 0) ::_exit(2);
    const int camera = httpListener(kCameraAddress);
    const int elsewhere = httpListener(kElsewhereAddress);

    const int ssdp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(ssdp, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(1900);
    if (::bind(ssdp, reinterpret_cast<sockaddr*>(&group), sizeof group) != 0) ::_exit(4);
    ip_mreq membership{};
    ::inet_pton(AF_INET, "239.255.255.250", &membership.imr_multiaddr);
    ::inet_pton(AF_INET, kCameraAddress, &membership.imr_interface);
    if (::setsockopt(ssdp, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) ::_exit(5);

    struct Responder {
        int fd;
        std::string text;
    };
    // The camera answers last, behind the whole crowd.
    std::vector<Responder> responders;
    const std::string port = ":" + std::to_string(kHttpPort);
    for (int i = 0; i < kSilentResponders; ++i) {
        responders.push_back({replySocket(silentAddress(i)),
                              reply("http://" + silentAddress(i) + port + "/desc.xml", "0A0B0C0D0F00")});
    }
    responders.push_back({replySocket(kRedirectingAddress),
                          reply(std::string("http://") + kElsewhereAddress + port + "/desc.xml", "0A0B0C0D0E02")});
    responders.push_back({replySocket(kCameraAddress),
                          reply(std::string("http://") + kCameraAddress + port + "/desc.xml", "0A0B0C0D0E01")});

    char buffer[2048];
    for (;;) {
        pollfd fds[3] = {{ssdp, POLLIN, 0}, {camera, POLLIN, 0}, {elsewhere, POLLIN, 0}};
        if (::poll(fds, 3, -1) <= 0) continue;
        if (fds[1].revents & POLLIN) serveOne(camera, description("VCE-7M4"));
        if (fds[2].revents & POLLIN) serveOne(elsewhere, description("VCE-ELSEWHERE"));
        if (fds[0].revents & POLLIN) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got = ::recvfrom(ssdp, buffer, sizeof buffer - 1, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (got <= 0 || std::strncmp(buffer, "M-SEARCH", 8) != 0) continue;
            for (const auto& responder : responders) {
                ::sendto(responder.fd, responder.text.data(), responder.text.size(), 0,
                         reinterpret_cast<sockaddr*>(&from), length);
            }
        }
    }
}

class NetnsCrowdedSearch : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (::geteuid() != 0) {
            skipReason = "network namespaces need root";
            return;
        }
        deleteNamespaces();
        const std::string h = std::string("ip -n ") + kHostNamespace + " ";
        const std::string c = std::string("ip -n ") + kCrowdNamespace + " ";
        const std::vector<std::string> steps = {
            std::string("ip netns add ") + kHostNamespace,
            std::string("ip netns add ") + kCrowdNamespace,
            h + "link add cs-host type veth peer name cs-crowd netns " + kCrowdNamespace,
            c + "link set cs-crowd address " + kCameraMACText,
            h + "addr add " + kHostAddress + "/24 dev cs-host",
            c + "addr add " + kCameraAddress + "/24 dev cs-crowd",
            c + "addr add " + kElsewhereAddress + "/24 dev cs-crowd",
            h + "link set lo up",
            c + "link set lo up",
            h + "link set cs-host up",
            c + "link set cs-crowd up",
            h + "route add 224.0.0.0/4 dev cs-host",
            c + "route add 224.0.0.0/4 dev cs-crowd",
        };
        for (const auto& step : steps) {
            if (run(step) != 0) {
                skipReason = "cannot make a private network namespace pair here (" + step + " failed)";
                deleteNamespaces();
                return;
            }
        }
        const int crowdNamespace = openNamespace(kCrowdNamespace);
        if (crowdNamespace < 0) {
            skipReason = "cannot open the crowd's network namespace";
            deleteNamespaces();
            return;
        }
        crowd = ::fork();
        if (crowd == 0) runCrowd(crowdNamespace);
        ::close(crowdNamespace);
        ready = crowd > 0;
        if (!ready) {
            skipReason = "cannot start the crowd process";
            deleteNamespaces();
            return;
        }
        inHost([] {
            for (int i = 0; i < 200; ++i) {
                if (TCPReachability::attempt(kCameraAddress, kHttpPort, 200ms) == TCPProbeResult::open) return;
                std::this_thread::sleep_for(50ms);
            }
        });
    }

    static void TearDownTestSuite() {
        if (crowd > 0) {
            ::kill(crowd, SIGKILL);
            ::waitpid(crowd, nullptr, 0);
            crowd = -1;
        }
        if (ready) deleteNamespaces();
        ready = false;
    }

    void SetUp() override {
        if (!ready) GTEST_SKIP() << "Skipping the private-namespace test: " << skipReason;
        // An earlier case's failed lookups of the silent addresses would make
        // them answer at once; each case starts with them unknown.
        run(std::string("ip -n ") + kHostNamespace + " neigh flush dev cs-host");
    }

    static void inHost(const std::function<void()>& work) {
        std::thread thread([&] {
            const int fd = openNamespace(kHostNamespace);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::setns(fd, CLONE_NEWNET), 0) << std::strerror(errno);
            ::close(fd);
            work();
        });
        thread.join();
    }

    static double secondsSince(Steady::time_point start) {
        return std::chrono::duration<double>(Steady::now() - start).count();
    }

    static inline std::string skipReason;
    static inline bool ready = false;
    static inline pid_t crowd = -1;
};

// The plug-in's search: forty silent responders cost no more than the search's
// own listening time, the real camera is still found, and the responder whose
// LOCATION names another device is never fetched from.
TEST_F(NetnsCrowdedSearch, ThePlugInSearchEndsWithItsListeningTime) {
    inHost([] {
        const ptpip::plugin::SsdpCameraFinder finder;
        const auto start = Steady::now();
        const auto cameras = finder.search(3s);
        const double seconds = secondsSince(start);
        std::printf("plug-in search, %d silent responders, listening 3 s: %.3f s\n", kSilentResponders, seconds);
        ::testing::Test::RecordProperty("pluginSearchSeconds", std::to_string(seconds));
        ASSERT_EQ(cameras.size(), 1u);
        EXPECT_EQ(cameras[0].address, kCameraAddress);
        EXPECT_EQ(cameras[0].modelName, "VCE-7M4");
        // One listening time plus scheduling; one 4 s fetch after another
        // would take minutes.
        EXPECT_LT(seconds, 3.0 + 7.0);
    });
}

// The locator: forty-one silent responders and the camera, which answers
// last and names no MAC in its USN, are verified all at once, so the whole
// verification costs about one verification time-out, whether the camera is
// among them or not. Eight at a time would need six rounds.
TEST_F(NetnsCrowdedSearch, TheLocatorVerifiesEveryResponderWithinOneTimeOut) {
    inHost([] {
        // Every responder is heard.
        ASSERT_EQ(SSDPClient::search("ssdp:all", 2, 1s).size(), static_cast<std::size_t>(kSilentResponders + 2));
        // The camera is in the neighbour table, as after any earlier contact.
        ASSERT_EQ(TCPReachability::check(kCameraAddress, kHttpPort, 2s), TCPProbeResult::open);
        constexpr auto searchTime = 1500ms;
        constexpr auto verifyTime = 2s;
        struct Case {
            const char* what;
            const char* mac;
            std::optional<CameraEndpoint> expected;
        };
        const Case cases[] = {
            {"the camera, answering last", kCameraMACText, CameraEndpoint::network(kCameraAddress)},
            {"a camera nobody carries", "02:5a:99:99:99:99", std::nullopt},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            SSDPLocator locator(searchTime, verifyTime);
            const auto start = Steady::now();
            const auto found = locator.locate(*MACAddress::parse(c.mac), std::nullopt, {});
            const double seconds = secondsSince(start);
            std::printf("SSDP locator, %s, %d silent responders, search 1.5 s + verification 2 s: %.3f s\n", c.what,
                        kSilentResponders + 1, seconds);
            EXPECT_EQ(found, c.expected);
            EXPECT_LT(seconds, 1.5 + 4 * 2.0);
        }
    });
}

}  // namespace
}  // namespace tavo
