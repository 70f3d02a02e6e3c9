/*
 * Exercises VuvaSSDPBrowser, which sends an SSDP search for the imaging service and fetches the
 * device description each responder points to. It then checks the manufacturer, finds a MAC
 * address and returns one CameraSighting per responding address. Most tests replace the browser's
 * Network hooks (search, description fetch, neighbour-table read, clock) with ScriptedNetwork, so
 * replies and descriptions are fixed data and fetches can be counted. The last two tests run the
 * system network against loopback servers. Log lines under "vuva" are checked as part of the
 * behaviour, since each dropped reply must say why.
 */
#include "NetworkDiscovery/SSDPClient.hpp"
#include "NetworkDiscovery/tests/LoopbackServers.hpp"
#include "VuvaCameraRemote/VuvaSSDPBrowser.hpp"
#include "VuvaCameraRemote/tests/LogRecorder.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace tavo {
namespace {

using namespace std::chrono_literals;
using testing::LoggingTest;

// A fixed clock, so sightings can be compared by value including their time.
const Date kNow = dateFromSecondsSince1970(1'700'000'000);
// The tail of the uuid is the MAC the browser falls back to when the neighbour table has none:
// 0A:1B:2C:3D:4E:5F, as the tests expect.
const std::string kUSN = "uuid:00000000-0000-1010-8000-0A1B2C3D4E5F::urn:schemas-vuva-com:service:DigitalImaging:1";

// A nullopt location leaves the LOCATION header out and an empty usn leaves USN out, so a test can
// drop either one.
SSDPResponse reply(std::string address, std::optional<std::string> location = "http://x/desc.xml",
                   std::string usn = kUSN) {
    SSDPResponse r;
    r.address = std::move(address);
    if (location) r.headers["LOCATION"] = *location;
    if (!usn.empty()) r.headers["USN"] = usn;
    return r;
}

// Sets only the three fields the browser reads; modelName defaults to a code the browser keeps as
// the model.
UPnPDeviceDescription description(std::optional<std::string> manufacturer, std::optional<std::string> friendlyName,
                                  std::optional<std::string> modelName = "VCE-7M4") {
    UPnPDeviceDescription d;
    d.manufacturer = std::move(manufacturer);
    d.friendlyName = std::move(friendlyName);
    d.modelName = std::move(modelName);
    return d;
}

// A scripted network: replies, descriptions by responder, a neighbour table.
class ScriptedNetwork {
public:
    std::vector<SSDPResponse> replies;
    std::map<std::string, UPnPDeviceDescription> descriptions;
    std::optional<ARPTable> table;  // none: the read fails
    // Each fetch, recorded as "responder url" in call order and appended under mutex.
    std::vector<std::string> fetched;
    std::mutex mutex;

    // The hooks capture this, so the ScriptedNetwork must outlive any browser built from them;
    // changes to replies or descriptions made after this call are still seen.
    VuvaSSDPBrowser::Network network() {
        VuvaSSDPBrowser::Network n;
        n.search = [this](const std::string& target, int mx, Seconds) {
            // Every search must use the service target and an MX of 2, whatever browse timeout the
            // test passes.
            EXPECT_EQ(target, "urn:schemas-vuva-com:service:DigitalImaging:1");
            EXPECT_EQ(mx, 2);
            return replies;
        };
        n.fetchDescription = [this](const std::string& url, double timeout,
                                    const std::string& responder) -> std::optional<UPnPDeviceDescription> {
            // The description fetch must use a 4 s timeout in every case.
            EXPECT_EQ(timeout, 4.0);
            std::lock_guard lock(mutex);
            fetched.push_back(responder + " " + url);
            // Descriptions are keyed by responder address, not by URL, so any LOCATION on a
            // scripted responder finds its description; a missing key stands for a fetch or parse
            // that failed.
            const auto found = descriptions.find(responder);
            if (found == descriptions.end()) return std::nullopt;
            return found->second;
        };
        n.readNeighbourTable = [this] {
            // Tests that leave table unset still identify cameras through the USN, so the browser
            // must treat this throw as having no neighbour entries.
            if (!table) throw std::system_error(EIO, std::generic_category());
            return *table;
        };
        n.now = [] { return kNow; };
        return n;
    }
};

// The MAC literals here are well formed, so the parse result is dereferenced directly.
ARPEntry entry(const char* mac, const char* ip) { return ARPEntry{*MACAddress::parse(mac), ip, "eth0"}; }

class BrowserTest : public LoggingTest {
protected:
    std::vector<std::string> lines() const { return log_->messages("vuva"); }
    bool logged(const std::string& line) const { return log_->contains("vuva", line); }

    ScriptedNetwork net_;
};

// With no replies, browse logs exactly three lines: the start with the timeout to three decimals,
// the search summary, and the finish with a count of zero.
TEST_F(BrowserTest, NoReplyAnswersNothing) {
    VuvaSSDPBrowser browser(net_.network());
    EXPECT_EQ(browser.displayName(), "Vuva cameras on this network");
    EXPECT_TRUE(browser.isFast());
    EXPECT_TRUE(browser.browse(3s, {}).empty());
    const auto all = lines();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], "SSDP browse for urn:schemas-vuva-com:service:DigitalImaging:1 with timeout 3.000 s");
    EXPECT_TRUE(all[1].starts_with("SSDP search answered by 0 response(s) from 0 address(es) in "));
    EXPECT_TRUE(all[2].starts_with("SSDP browse finished in ")) << all[2];
    EXPECT_TRUE(all[2].ends_with(": 0 Vuva camera(s)"));
}

// Search errors are not swallowed: after one last log line the exception reaches the caller.
TEST_F(BrowserTest, SearchFailureIsLoggedAndThrown) {
    auto network = net_.network();
    network.search = [](const std::string&, int, Seconds) -> std::vector<SSDPResponse> {
        throw std::system_error(EACCES, std::generic_category(), "socket");
    };
    VuvaSSDPBrowser browser(network);
    EXPECT_THROW(browser.browse(1s, {}), std::system_error);
    EXPECT_TRUE(lines().back().starts_with("SSDP search failed after "));
}

TEST_F(BrowserTest, FirstReplyPerAddressIdentifiesAndResultsAreSortedByEndpointText) {
    net_.replies = {reply("10.0.0.2", "http://10.0.0.2/a.xml"), reply("10.0.0.12", "http://10.0.0.12/a.xml"),
                    reply("10.0.0.2", "http://10.0.0.2/second.xml", "uuid:other")};
    net_.descriptions["10.0.0.2"] = description("Vuva Corporation", "Kitchen");
    net_.descriptions["10.0.0.12"] = description("VUVA", std::nullopt, "VCE-1");
    net_.table = ARPTable{{entry("AA:BB:CC:DD:EE:01", "10.0.0.2"), entry("AA:BB:CC:DD:EE:02", "10.0.0.2")}};
    VuvaSSDPBrowser browser(net_.network());
    const auto sightings = browser.browse(2s, {});
    ASSERT_EQ(sightings.size(), 2u);
    EXPECT_EQ(sightings[0].endpoint, CameraEndpoint::network("10.0.0.12"));
    EXPECT_EQ(sightings[1].endpoint, CameraEndpoint::network("10.0.0.2"));
    EXPECT_EQ(sightings[0].identity->model, "VCE-1");
    EXPECT_EQ(sightings[0].identity->hardwareID, HardwareIdentifier::macAddress(*MACAddress::parse("0A:1B:2C:3D:4E:5F")));
    // Both "Vuva Corporation" and "VUVA" are accepted, and the identity's manufacturer is "Vuva";
    // the sighting also carries the fixed time and "ssdp" as the way it was found.
    const CameraSighting expected{CameraIdentity{"Vuva", "VCE-7M4", HardwareIdentifier::macAddress(*MACAddress::parse("AA:BB:CC:DD:EE:01"))},
                                  CameraEndpoint::network("10.0.0.2"), CameraSourceKind{"vuva.camera-remote-sdk"}, kNow, "ssdp"};
    EXPECT_EQ(sightings[1], expected);
    EXPECT_EQ(net_.fetched.size(), 2u);
    EXPECT_TRUE(logged("10.0.0.2 is Kitchen, MAC AA:BB:CC:DD:EE:01 from the neighbour table"));
    EXPECT_TRUE(logged("10.0.0.12 is VCE-1, MAC 0A:1B:2C:3D:4E:5F from the USN"));
    EXPECT_TRUE(lines()[1].starts_with("SSDP search answered by 3 response(s) from 2 address(es) in "));
}

TEST_F(BrowserTest, TheModelIsTheDescriptionsModelCodeWhenOneWeConnectTo) {
    // friendlyName, modelName -> the identity's model; the log names the friendly name.
    const struct {
        std::optional<std::string> friendlyName, modelName;
        // model is the expected identity model; loggedName is the name that follows "is" in the
        // log line, the friendly name or else the model.
        std::string model, loggedName;
    } cases[] = {
        {"Studio Camera", "VCE-7M4", "VCE-7M4", "Studio Camera"},
        {"Studio Camera", "VZ-E1", "VZ-E1", "Studio Camera"},
        {std::nullopt, "VCE-1", "VCE-1", "VCE-1"},
        // Not a code we connect to: the name, as before.
        {"Studio Camera", "vce-7m4", "Studio Camera", "Studio Camera"},
        {"Studio Camera", "VCE-9X", "Studio Camera", "Studio Camera"},
        {"Studio Camera", std::nullopt, "Studio Camera", "Studio Camera"},
        {std::nullopt, "ILCE-1", "ILCE-1", "ILCE-1"},
    };
    // One browser is reused and only the description changes per case; identify handles a single
    // reply without a search, and with no neighbour table the MAC always comes from the USN.
    VuvaSSDPBrowser browser(net_.network());
    for (const auto& c : cases) {
        net_.descriptions["10.0.0.9"] = description("Vuva", c.friendlyName, c.modelName);
        const auto sighting = browser.identify(reply("10.0.0.9"));
        ASSERT_TRUE(sighting) << c.model;
        // The last case shows that with no friendly name, the model code is used even when it is
        // not a code the browser keeps.
        EXPECT_EQ(sighting->identity->model, c.model) << c.friendlyName.value_or("-") << " / " << c.modelName.value_or("-");
        EXPECT_TRUE(logged("10.0.0.9 is " + c.loggedName + ", MAC 0A:1B:2C:3D:4E:5F from the USN")) << c.loggedName;
    }
}

// Sightings are not merged across addresses: one camera on two networks gives two sightings with
// equal identities.
TEST_F(BrowserTest, OneCameraOnTwoAddressesGivesTwoSightings) {
    net_.replies = {reply("10.0.0.5"), reply("192.168.1.5")};
    net_.descriptions["10.0.0.5"] = description("Vuva", "Cam");
    net_.descriptions["192.168.1.5"] = description("Vuva", "Cam");
    const auto sightings = VuvaSSDPBrowser(net_.network()).browse(1s, {});
    ASSERT_EQ(sightings.size(), 2u);
    EXPECT_EQ(sightings[0].identity, sightings[1].identity);
}

// Each failed identify returns nothing and adds exactly one log line, so the seven cases give
// seven lines; they cover LOCATION, the fetch, the manufacturer, the model and the MAC.
TEST_F(BrowserTest, EachDroppedReplySaysWhy) {
    VuvaSSDPBrowser browser(net_.network());
    EXPECT_FALSE(browser.identify(reply("10.0.0.1", std::nullopt)));
    EXPECT_TRUE(logged("10.0.0.1 answered SSDP without a usable LOCATION (none)"));
    EXPECT_FALSE(browser.identify(reply("10.0.0.1", "not a url")));
    EXPECT_TRUE(logged("10.0.0.1 answered SSDP without a usable LOCATION (not a url)"));
    EXPECT_FALSE(browser.identify(reply("10.0.0.1", "http://10.0.0.1/d.xml")));
    EXPECT_TRUE(logged("10.0.0.1: device description at http://10.0.0.1/d.xml could not be fetched or parsed"));

    net_.descriptions["10.0.0.3"] = description(std::nullopt, "X");
    EXPECT_FALSE(browser.identify(reply("10.0.0.3")));
    EXPECT_TRUE(logged("10.0.0.3 is not a Vuva device (manufacturer unknown)"));
    net_.descriptions["10.0.0.4"] = description("Acme", "X");
    EXPECT_FALSE(browser.identify(reply("10.0.0.4")));
    EXPECT_TRUE(logged("10.0.0.4 is not a Vuva device (manufacturer Acme)"));
    net_.descriptions["10.0.0.6"] = description("Vuva", std::nullopt, std::nullopt);
    EXPECT_FALSE(browser.identify(reply("10.0.0.6")));
    EXPECT_TRUE(logged("10.0.0.6: Vuva device description names no model"));
    net_.descriptions["10.0.0.7"] = description("Vuva", "Porch");
    // Neither the USN nor the absent neighbour table gives a MAC, so even a known camera is
    // dropped.
    EXPECT_FALSE(browser.identify(reply("10.0.0.7", "http://x/d.xml", "uuid:no-mac-here")));
    EXPECT_TRUE(logged("10.0.0.7 (Porch): no MAC in the neighbour table or the USN; cannot identify it"));
    EXPECT_EQ(lines().size(), 7u);

    // "Bigvuvaworks" is accepted too, so the manufacturer check is looser than an exact match.
    net_.descriptions["10.0.0.8"] = description("Bigvuvaworks", "Yard");
    EXPECT_TRUE(browser.identify(reply("10.0.0.8")));
}

// There are 100 responders, but only maxIdentifications of them are fetched and returned, and the
// result is still sorted by endpoint description.
TEST_F(BrowserTest, ManyRespondersAreIdentifiedWithinTheCap) {
    for (int i = 0; i < 100; ++i) {
        const std::string address = "10.1.0." + std::to_string(i);
        net_.replies.push_back(reply(address));
        net_.descriptions[address] = description("Vuva", "Cam " + std::to_string(i));
    }
    const auto sightings = VuvaSSDPBrowser(net_.network()).browse(1s, {});
    EXPECT_EQ(sightings.size(), VuvaSSDPBrowser::maxIdentifications);
    EXPECT_EQ(net_.fetched.size(), VuvaSSDPBrowser::maxIdentifications);
    EXPECT_TRUE(std::is_sorted(sightings.begin(), sightings.end(), [](const auto& a, const auto& b) {
        return a.endpoint.description() < b.endpoint.description();
    }));
}

// A UDP responder on 127.0.0.1 that answers every search with its datagrams.
class SSDPResponder {
public:
    // The socket comes from boundSocket, and the answering thread runs from the constructor until
    // the destructor.
    explicit SSDPResponder(std::vector<std::string> answers)
        : fd_(testing::boundSocket(SOCK_DGRAM)), answers_(std::move(answers)) {
        thread_ = std::thread([this] { run(); });
    }
    // stop_ is set before the join, and the descriptor is closed only after the join, so the
    // thread never polls a closed socket.
    ~SSDPResponder() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    SSDPDestination destination() const { return {"127.0.0.1", testing::localPort(fd_)}; }

private:
    void run() {
        char buffer[2048];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            // The 20 ms poll timeout makes the loop recheck stop_; timeouts and errors simply loop
            // again.
            if (::poll(&p, 1, 20) <= 0) continue;
            sockaddr_in from{};
            socklen_t length = sizeof from;
            if (::recvfrom(fd_, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) <= 0) continue;
            // Every datagram received is answered with all the answers, sent back to the sender's
            // address.
            for (const auto& answer : answers_) {
                ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
            }
        }
    }
    int fd_;
    std::vector<std::string> answers_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Runs end to end over loopback: the real SSDPClient searches at the local responder, and the
// system description fetch reads the XML from the HTTP server.
TEST_F(BrowserTest, FindsACameraThroughALocalResponderAndDescriptionServer) {
    testing::HTTPServer server([](const std::string&) {
        const std::string body =
            "<?xml version=\"1.0\"?><root><device><friendlyName>Studio</friendlyName>"
            "<manufacturer>Vuva Corporation</manufacturer><modelName>VCE-7M4</modelName></device></root>";
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    });
    const std::string location = "http://127.0.0.1:" + std::to_string(server.port()) + "/desc.xml";
    SSDPResponder responder({"HTTP/1.1 200 OK\r\nLOCATION: " + location + "\r\nUSN: " + kUSN + "\r\nST: " +
                             VuvaSSDPBrowser::searchTarget + "\r\n\r\n"});

    auto network = VuvaSSDPBrowser::Network::system();
    const auto destination = responder.destination();
    // Only the search hook is replaced, to aim at the responder; the description fetch and the
    // clock stay the system ones.
    network.search = [destination](const std::string& target, int mx, Seconds timeout) {
        return SSDPClient::search(target, mx, timeout, nullptr, destination);
    };
    // With the table read failing, the MAC in the expected identity comes from the USN.
    network.readNeighbourTable = []() -> ARPTable { throw std::system_error(EIO, std::generic_category()); };
    const auto sightings = VuvaSSDPBrowser(network).browse(500ms, {});
    ASSERT_EQ(sightings.size(), 1u);
    EXPECT_EQ(sightings[0].identity,
              (CameraIdentity{"Vuva", "VCE-7M4", HardwareIdentifier::macAddress(*MACAddress::parse("0A:1B:2C:3D:4E:5F"))}));
    EXPECT_EQ(sightings[0].endpoint, CameraEndpoint::network("127.0.0.1"));
    EXPECT_EQ(sightings[0].via, "ssdp");
}

TEST_F(BrowserTest, DescriptionsElsewhereThanTheResponderAreNotFetched) {
    testing::HTTPServer server([](const std::string&) { return std::string("HTTP/1.1 200 OK\r\n\r\n"); });
    const std::string location = "http://127.0.0.2:" + std::to_string(server.port()) + "/desc.xml";
    auto network = VuvaSSDPBrowser::Network::system();
    network.readNeighbourTable = []() -> ARPTable { throw std::system_error(EIO, std::generic_category()); };
    VuvaSSDPBrowser browser(network);
    EXPECT_FALSE(browser.identify(reply("127.0.0.1", location)));
    EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace tavo
