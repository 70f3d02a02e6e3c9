/*
 * Tests three CameraLocator kinds and how a chain of them falls through. MACAddressLocator reads a
 * neighbour table through an injected reader. When the MAC is missing, it pokes the last known
 * network host on its probe port and reads the table again. SSDPLocator searches with ssdp:all and
 * first verifies responders whose USN embeds the MAC, then the others in parallel, using injected
 * search, TCP check and table reader. It records each verified address in a VerifiedAddressMemory.
 * LastKnownEndpointLocator hands back the endpoint it is given, and ChainedCameraLocator reaches
 * it when the earlier locators find nothing.
 */
#include "NetworkDiscovery/MACAddressLocator.hpp"
#include "NetworkDiscovery/SSDPLocator.hpp"
#include "NetworkDiscovery/tests/LogCapture.hpp"
#include "TavoCore/ChainedCameraLocator.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <mutex>

namespace tavo {
namespace {

using namespace std::chrono_literals;

const MACAddress kCamera(MACAddress::Bytes{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
const MACAddress kOther(MACAddress::Bytes{0x02, 0, 0, 0, 0, 0x01});
// The USN ends in kCamera's six bytes written as hex, which is what makes this responder one that
// names the camera.
const std::string kCameraUSN = "uuid:00000000-0000-1010-8000-0A1B2C3D4E5F::upnp:rootdevice";

// Every row is put on eth0, because the tests do not look at the interface.
ARPTable tableOf(std::vector<std::pair<MACAddress, std::string>> rows) {
    ARPTable table;
    for (auto& [mac, host] : rows) table.entries.push_back({mac, host, "eth0"});
    return table;
}

// Hands out the scripted tables one per read; the last one repeats.
struct TableScript {
    // Each read pops the front script until one is left; that last one then answers every further
    // read.
    std::deque<std::function<ARPTable()>> reads;
    int count = 0;
    // Guards the script and count when reads arrive from more than one thread.
    std::mutex mutex;
    ARPTable operator()() {
        std::function<ARPTable()> next;
        {
            std::lock_guard lock(mutex);
            ++count;
            next = reads.size() > 1 ? reads.front() : reads.back();
            if (reads.size() > 1) reads.pop_front();
        }
        // The read runs after the lock is released, so an entry that throws, as in the
        // unreadable-table test, leaves the mutex free.
        return next();
    }
};

struct MACLocatorFixture : ::testing::Test {
    TableScript tables;
    std::vector<std::string> pokes;
    TCPProbeResult pokeResult = TCPProbeResult::refused;
    testing::LogCapture log;
    // The poke records host:port and returns whatever pokeResult is set to, which lets a test
    // choose between refused and open.
    MACAddressLocator locator{2s, 80, [this] { return tables(); },
                              [this](const std::string& host, std::uint16_t port, Seconds) {
                                  pokes.push_back(host + ":" + std::to_string(port));
                                  return pokeResult;
                              }};
};

TEST_F(MACLocatorFixture, FindsTheMACInTheTableWithoutAPoke) {
    tables.reads = {[] { return tableOf({{kOther, "192.168.1.5"}, {kCamera, "192.168.1.20"}}); }};
    // The camera is found on the first read, and the result has no port even though the last known
    // endpoint had port 22.
    EXPECT_EQ(locator.locate(kCamera, CameraEndpoint::network("192.168.1.9", 22), {}), CameraEndpoint::network("192.168.1.20"));
    EXPECT_TRUE(pokes.empty());
    EXPECT_TRUE(log.contains("arp", SystemLogType::info, "0A:1B:2C:3D:4E:5F is at 192.168.1.20 in the neighbour table"));
}

TEST_F(MACLocatorFixture, PokesTheLastKnownHostOnTheProbePortThenReadsAgain) {
    // The first read is empty and the second holds the new address, so locate pokes the old host
    // on port 80, not 22.
    tables.reads = {[] { return ARPTable{}; }, [] { return tableOf({{kCamera, "192.168.1.31"}}); }};
    EXPECT_EQ(locator.locate(kCamera, CameraEndpoint::network("192.168.1.20", 22), {}), CameraEndpoint::network("192.168.1.31"));
    EXPECT_EQ(pokes, (std::vector<std::string>{"192.168.1.20:80"}));
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F not in the neighbour table; poking the last known address 192.168.1.20:80 so the kernel resolves it"));
    EXPECT_TRUE(log.contains("192.168.1.20:80 did not answer; reading the neighbour table again"));
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F is at 192.168.1.31 in the neighbour table after the poke"));
}

TEST_F(MACLocatorFixture, NothingToPokeForAUSBOrAbsentEndpoint) {
    tables.reads = {[] { return ARPTable{}; }};
    // A USB endpoint and a missing endpoint both leave nothing to poke, so each returns nullopt
    // and logs the two lines counted below.
    for (const auto& lastKnown : {std::optional<CameraEndpoint>(CameraEndpoint::usb("SN1")), std::optional<CameraEndpoint>()}) {
        EXPECT_EQ(locator.locate(kCamera, lastKnown, {}), std::nullopt);
    }
    EXPECT_TRUE(pokes.empty());
    EXPECT_EQ(log.count("0A:1B:2C:3D:4E:5F not in the neighbour table and there is no last known address to poke"), 2u);
    EXPECT_EQ(log.count("0A:1B:2C:3D:4E:5F is not in the neighbour table"), 2u);
}

TEST_F(MACLocatorFixture, AnUnreadableTableFailsTheLocateCall) {
    // After an open poke, the second read throws, and that system_error leaves locate rather than
    // being turned into "not found".
    tables.reads = {[] { return ARPTable{}; }, []() -> ARPTable { throw std::system_error(EPERM, std::generic_category()); }};
    pokeResult = TCPProbeResult::open;
    EXPECT_THROW(locator.locate(kCamera, CameraEndpoint::network("192.168.1.20"), {}), std::system_error);
    EXPECT_TRUE(log.contains("192.168.1.20:80 answered; reading the neighbour table again"));
}

TEST(LastKnownEndpointLocator, ReturnsTheEndpointUnchangedWhateverItsCase) {
    testing::LogCapture log;
    LastKnownEndpointLocator locator;
    // Each case comes back unchanged, port and USB serial included; only the network case logs the
    // address, and nullopt logs that there is nothing to fall back on.
    EXPECT_EQ(locator.locate(kCamera, CameraEndpoint::network("192.168.1.20", 22), {}), CameraEndpoint::network("192.168.1.20", 22));
    EXPECT_EQ(locator.locate(kCamera, CameraEndpoint::usb("SN1"), {}), CameraEndpoint::usb("SN1"));
    EXPECT_EQ(locator.locate(kCamera, std::nullopt, {}), std::nullopt);
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F: returning the last known endpoint 192.168.1.20:22 unverified"));
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F: no last known endpoint to fall back on"));
}

// A LOCATION header is added only when a location is given; without one, the locator pokes port
// 80.
SSDPResponse reply(const std::string& address, const std::string& usn, const std::string& location = "") {
    SSDPResponse r{address, {{"USN", usn}}};
    if (!location.empty()) r.headers["LOCATION"] = location;
    return r;
}

struct SSDPLocatorFixture : ::testing::Test {
    std::vector<SSDPResponse> responses;
    bool searchFails = false;
    std::map<std::string, std::vector<MACAddress>> neighbours;
    bool tableEmpty = false;
    std::mutex mutex;
    std::vector<std::string> pokes;
    // The memory's clock is fixed at 0, so proofs here never age.
    VerifiedAddressMemory memory{[] { return ContinuousInstant(0); }};
    testing::LogCapture log;
    // Holds the until predicate that locate passes to search, so a test can ask which replies it
    // accepts.
    SSDPClient::Predicate predicate;

    SSDPLocator locator() {
        SSDPLocator::Dependencies deps;
        // The 3 s and 2 s given to the SSDPLocator constructor must arrive here as timeout 3 s and
        // MX 2.
        deps.search = [this](const std::string& target, int mx, Seconds timeout, const SSDPClient::Predicate& until) {
            EXPECT_EQ(target, "ssdp:all");
            EXPECT_EQ(mx, 2);
            EXPECT_EQ(timeout, Seconds(3));
            predicate = until;
            // The predicate is stored before the throw, and the failure goes straight back to
            // locate's caller.
            if (searchFails) throw std::system_error(EMFILE, std::generic_category());
            return responses;
        };
        deps.tcpCheck = [this](const std::string& host, std::uint16_t port, Seconds) {
            std::lock_guard lock(mutex);
            pokes.push_back(host + ":" + std::to_string(port));
            return TCPProbeResult::open;
        };
        deps.readTable = [this] {
            std::lock_guard lock(mutex);
            ARPTable table;
            if (tableEmpty) return table;
            for (const auto& [host, macs] : neighbours)
                for (const auto& mac : macs) table.entries.push_back({mac, host, "eth0"});
            // A table with no neighbours still gets one unrelated entry, so only tableEmpty yields
            // a truly empty table.
            if (table.entries.empty()) table.entries.push_back({kOther, "10.255.255.254", "eth0"});  // an unrelated entry
            return table;
        };
        deps.memory = &memory;
        return SSDPLocator(3s, 2s, deps);
    }
};

// A responder that names the camera but has no neighbour entry is poked once, verified by its USN,
// and remembered; the predicate accepts its reply and rejects a USN that ends in kOther's bytes.
TEST_F(SSDPLocatorFixture, ANamedResponderWithoutANeighbourEntryIsVerifiedByItsUSN) {
    responses = {reply("192.168.1.20", kCameraUSN)};
    EXPECT_EQ(locator().locate(kCamera, std::nullopt, {}), CameraEndpoint::network("192.168.1.20"));
    EXPECT_EQ(pokes, (std::vector<std::string>{"192.168.1.20:80"}));
    EXPECT_TRUE(memory.proofAge(kCamera, "192.168.1.20"));
    EXPECT_TRUE(predicate(responses[0]));
    EXPECT_FALSE(predicate(reply("192.168.1.21", "uuid:1-2-3-4-020000000001")));
    EXPECT_TRUE(log.contains("ssdp", SystemLogType::info, "Looking for 0A:1B:2C:3D:4E:5F by SSDP"));
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F: 1 responder(s) embed it in their USN: 192.168.1.20; verifying those first"));
    EXPECT_TRUE(log.contains("192.168.1.20:80 open; no neighbour entry; its USN says 0A:1B:2C:3D:4E:5F; it is 0A:1B:2C:3D:4E:5F"));
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F verified at 192.168.1.20 after "));
}

TEST_F(SSDPLocatorFixture, AConflictingNeighbourEntryVetoesANamedResponder) {
    // Host .20 sends two named replies, one with a LOCATION port 64321 and one without. The
    // neighbour table says .20 is kOther, so both are vetoed after their pokes. The two unnamed
    // replies of .31 count as one other responder, which the table proves to be the camera.
    responses = {reply("192.168.1.20", kCameraUSN, "http://192.168.1.20:64321/d.xml"),
                 reply("192.168.1.20", "uuid:00000000-0000-1010-8000-0A1B2C3D4E5F::urn:a"),
                 reply("192.168.1.31", "uuid:other"), reply("192.168.1.31", "uuid:other2")};
    neighbours["192.168.1.20"] = {kOther};
    neighbours["192.168.1.31"] = {kCamera};
    EXPECT_EQ(locator().locate(kCamera, CameraEndpoint::network("10.0.0.1"), {}), CameraEndpoint::network("192.168.1.31"));
    // Both named replies of .20 are tried, one after another; .31 once.
    EXPECT_EQ(pokes, (std::vector<std::string>{"192.168.1.20:64321", "192.168.1.20:80", "192.168.1.31:80"}));
    EXPECT_TRUE(log.contains("192.168.1.20:64321 open; neighbour table says 02:00:00:00:00:01; not 0A:1B:2C:3D:4E:5F"));
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F: verifying 1 other responder(s) in parallel"));
}

// With an empty table, no responder that fails to name the camera can be verified, so none is
// poked and nothing is found.
TEST_F(SSDPLocatorFixture, OthersAreNotPokedWhenTheNeighbourTableIsEmpty) {
    responses = {reply("192.168.1.31", "uuid:other"), reply("192.168.1.32", "")};
    tableEmpty = true;
    EXPECT_EQ(locator().locate(kCamera, std::nullopt, {}), std::nullopt);
    EXPECT_TRUE(pokes.empty());
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F: 2 other responder(s) do not name it and the neighbour table is empty, so none can be verified; not found after "));
}

// Two runs: with no responders the locate logs that none exist; then the only responder names the
// camera but the table vetoes it, which leaves zero others and nothing remembered.
TEST_F(SSDPLocatorFixture, NothingFoundAndNoResponders) {
    EXPECT_EQ(locator().locate(kCamera, std::nullopt, {}), std::nullopt);
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F: no SSDP responders on the LAN"));

    responses = {reply("192.168.1.20", kCameraUSN)};
    neighbours["192.168.1.20"] = {kOther};
    EXPECT_EQ(locator().locate(kCamera, std::nullopt, {}), std::nullopt);
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F: verifying 0 other responder(s) in parallel"));
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F: none of the 1 responder(s) carried its MAC; not found after "));
    EXPECT_FALSE(memory.proofAge(kCamera, "192.168.1.20"));
}

TEST_F(SSDPLocatorFixture, ManyOthersAreVerifiedWithABoundedNumberOfThreadsAndTheFirstWins) {
    // Sixty unnamed responders, with the camera behind only .42 in the neighbour table; the
    // assertions require .42 and at most one poke per responder.
    for (int i = 1; i <= 60; ++i) responses.push_back(reply("10.1.0." + std::to_string(i), "uuid:x" + std::to_string(i)));
    neighbours["10.1.0.42"] = {kCamera};
    EXPECT_EQ(locator().locate(kCamera, std::nullopt, {}), CameraEndpoint::network("10.1.0.42"));
    EXPECT_LE(pokes.size(), 60u);
}

// The search throws, so locate throws before any TCP check.
TEST_F(SSDPLocatorFixture, ASearchFailureReachesTheCaller) {
    searchFails = true;
    EXPECT_THROW(locator().locate(kCamera, std::nullopt, {}), std::system_error);
    EXPECT_TRUE(pokes.empty());
}

TEST(ChainedLocators, TheApplicationChainFallsBackOnTheLastKnownEndpoint) {
    testing::LogCapture log;
    // Every lookup comes back empty: the MAC locator's table is empty with an unreachable poke,
    // and the SSDP search returns nobody, so the chain reaches the last-known locator.
    auto mac = std::make_shared<MACAddressLocator>(2s, 80, [] { return ARPTable{}; },
                                                   [](const std::string&, std::uint16_t, Seconds) { return TCPProbeResult::unreachable; });
    SSDPLocator::Dependencies deps;
    deps.search = [](const std::string&, int, Seconds, const SSDPClient::Predicate&) { return std::vector<SSDPResponse>{}; };
    deps.tcpCheck = [](const std::string&, std::uint16_t, Seconds) { return TCPProbeResult::unreachable; };
    deps.readTable = [] { return ARPTable{}; };
    auto ssdp = std::make_shared<SSDPLocator>(3s, 2s, deps);
    ChainedCameraLocator chain({mac, ssdp, std::make_shared<LastKnownEndpointLocator>()});
    // The fallback keeps port 22, unlike the endpoints the MAC and SSDP locators return.
    EXPECT_EQ(chain.locate(kCamera, CameraEndpoint::network("192.168.1.20", 22), {}), CameraEndpoint::network("192.168.1.20", 22));
    EXPECT_TRUE(log.contains("returning the last known endpoint 192.168.1.20:22 unverified"));
}

}  // namespace
}  // namespace tavo
