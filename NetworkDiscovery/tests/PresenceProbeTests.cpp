/*
 * Tests NetworkCameraPresenceProbe.observe. It checks a camera's candidate hosts on port 22 and
 * decides whose address each answering host is from a neighbour entry, a remembered proof that is
 * young enough, or an SSDP announcement. Thorough checks may then ask a recovery locator for a new
 * host. World scripts the network with maps of TCP results, neighbour MACs and SSDP announcements,
 * records which hosts were asked, and keeps a movable clock that the VerifiedAddressMemory also
 * reads. ScriptedLocator counts its calls and returns or throws as set. The tests assert the
 * observation, the memory's proofs, and the exact log lines.
 */
#include "NetworkDiscovery/NetworkCameraPresenceProbe.hpp"
#include "NetworkDiscovery/tests/LogCapture.hpp"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace tavo {
namespace {

using namespace std::chrono_literals;

const MACAddress kProbedCamera(MACAddress::Bytes{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});
const MACAddress kOtherCamera(MACAddress::Bytes{0x02, 0, 0, 0, 0, 0x01});

class ScriptedLocator final : public CameraLocator {
public:
    // Returned unchanged by locate unless fail is set.
    std::optional<CameraEndpoint> answer;
    bool fail = false;
    int calls = 0;
    std::optional<CameraEndpoint> locate(const MACAddress&, const std::optional<CameraEndpoint>&, std::stop_token) override {
        ++calls;
        if (fail) throw std::runtime_error("The SSDP socket could not be opened");
        return answer;
    }
};

// The network as the probe sees it.
struct World {
    std::map<std::string, TCPProbeResult> tcp;                 // unlisted hosts are unreachable
    std::map<std::string, std::vector<MACAddress>> neighbours;  // the neighbour table by host
    std::map<std::string, std::vector<MACAddress>> ssdp;        // what each host announces
    std::vector<std::string> tcpAsked, ssdpAsked;
    // The clock starts at 5000 s; tests advance it to age remembered proofs.
    ContinuousInstant now{5000s};
    // Shares the clock above, so proof ages follow the changes to now.
    VerifiedAddressMemory memory{[this] { return now; }};

    NetworkCameraPresenceProbe::Dependencies deps() {
        NetworkCameraPresenceProbe::Dependencies d;
        d.tcpCheck = [this](const std::string& host, std::uint16_t port, Seconds) {
            tcpAsked.push_back(host + ":" + std::to_string(port));
            const auto it = tcp.find(host);
            return it == tcp.end() ? TCPProbeResult::unreachable : it->second;
        };
        // operator[] inserts an empty entry for an unknown host; addressHint finds no MAC there,
        // so the insert does not create a hint.
        d.neighbourMACs = [this](const std::string& host) { return neighbours[host]; };
        // The hint is the first host in key order whose neighbour MACs include the given one.
        d.addressHint = [this](const MACAddress& mac) -> std::optional<std::string> {
            for (const auto& [host, macs] : neighbours) {
                if (std::find(macs.begin(), macs.end(), mac) != macs.end()) return host;
            }
            return std::nullopt;
        };
        d.announcedMACs = [this](const std::string& host) {
            ssdpAsked.push_back(host);
            return ssdp[host];
        };
        d.memory = &memory;
        d.now = [this] { return now; };
        return d;
    }
};

// The default identity carries kProbedCamera's MAC; the config is always named Kitchen, which
// every log line starts with.
CameraConfiguration camera(std::optional<CameraEndpoint> lastKnown, HardwareIdentifier id = HardwareIdentifier::macAddress(kProbedCamera)) {
    return CameraConfiguration{UUID::random(), "Kitchen", CameraSourceKind{"vuva.camera-remote-sdk"},
                               CameraIdentity{"Vuva", "VCE-7M4", std::move(id)}, std::move(lastKnown), CameraCredentials::empty};
}

struct ProbeFixture : ::testing::Test {
    World world;
    std::shared_ptr<ScriptedLocator> recovery = std::make_shared<ScriptedLocator>();
    testing::LogCapture log;
    NetworkCameraPresenceProbe probe(bool withRecovery = true) {
        // Service port 22 and 2 s; passing false gives the probe no recovery locator.
        return NetworkCameraPresenceProbe(22, 2s, withRecovery ? recovery : nullptr, world.deps());
    }
};

TEST_F(ProbeFixture, AnIdentityWithoutMACIsNotSeenWithoutTraffic) {
    // Even a thorough check of an identity with no MAC sends no TCP check and makes no recovery
    // call.
    const auto observation = probe().observe(camera(CameraEndpoint::network("192.168.1.20"), HardwareIdentifier::serialNumber("123")), true, {});
    EXPECT_EQ(observation, PresenceObservation::notSeen());
    EXPECT_TRUE(world.tcpAsked.empty());
    EXPECT_EQ(recovery->calls, 0);
    EXPECT_TRUE(log.contains("probe", SystemLogType::error, "Kitchen: identity has no MAC address, so it cannot be watched over the LAN"));
}

// A refusal still shows that the host is up; the neighbour entry proves whose it is, so the camera
// is on the network without a port, and its proof is remembered.
TEST_F(ProbeFixture, RefusedPortWithTheCameraInTheNeighbourTableIsOnTheNetworkWithoutPort) {
    world.tcp["192.168.1.20"] = TCPProbeResult::refused;
    world.neighbours["192.168.1.20"] = {kProbedCamera};
    const auto observation = probe().observe(camera(CameraEndpoint::network("192.168.1.20", 22)), false, {});
    EXPECT_EQ(observation, PresenceObservation::onNetwork(CameraEndpoint::network("192.168.1.20")));
    EXPECT_TRUE(world.memory.proofAge(kProbedCamera, "192.168.1.20"));
    EXPECT_FALSE(log.contains("a second candidate"));  // the hint is the last known host
    EXPECT_TRUE(log.contains("Kitchen: quick check of 192.168.1.20 on port 22"));
    EXPECT_TRUE(log.contains("Kitchen: 192.168.1.20:22 refused in 0 ms, MAC 0A:1B:2C:3D:4E:5F verified by its neighbour entry"));
    EXPECT_TRUE(log.contains("probe", SystemLogType::info, "Kitchen: on the network at 192.168.1.20, service off after 0 ms"));
    EXPECT_EQ(world.tcpAsked, (std::vector<std::string>{"192.168.1.20:22"}));
}

// The last known host answers but belongs to kOtherCamera, so the camera's proof there is dropped.
// The hint .31 then answers, is verified by its neighbour entry, and becomes the ready address
// with a new proof.
TEST_F(ProbeFixture, AnotherDeviceAtTheLastKnownHostDropsTheProofAndTriesTheHint) {
    world.memory.remember(kProbedCamera, "192.168.1.20");
    world.tcp["192.168.1.20"] = TCPProbeResult::open;
    world.tcp["192.168.1.31"] = TCPProbeResult::open;
    world.neighbours["192.168.1.20"] = {kOtherCamera};
    world.neighbours["192.168.1.31"] = {kProbedCamera};
    const auto observation = probe().observe(camera(CameraEndpoint::network("192.168.1.20")), false, {});
    EXPECT_EQ(observation, PresenceObservation::ready(CameraEndpoint::network("192.168.1.31")));
    EXPECT_TRUE(log.contains("the neighbour table maps 0A:1B:2C:3D:4E:5F to 192.168.1.31, a second candidate"));
    EXPECT_TRUE(log.contains("probe", SystemLogType::error,
                             "Kitchen: 192.168.1.20:22 open in 0 ms, but the neighbour table says 192.168.1.20 is "
                             "02:00:00:00:00:01, not 0A:1B:2C:3D:4E:5F; the address belongs to another device"));
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F is no longer remembered at 192.168.1.20"));
    EXPECT_TRUE(world.memory.proofAge(kProbedCamera, "192.168.1.31"));
}

// The proof is remembered at 5000 s and checked at 5090 s, an age of exactly 90 s, which still
// counts without asking SSDP.
TEST_F(ProbeFixture, ARememberedProofCountsUpToNinetySeconds) {
    world.tcp["192.168.1.20"] = TCPProbeResult::open;
    world.memory.remember(kProbedCamera, "192.168.1.20");
    world.now += 90s;
    EXPECT_EQ(probe().observe(camera(CameraEndpoint::network("192.168.1.20")), false, {}),
              PresenceObservation::ready(CameraEndpoint::network("192.168.1.20")));
    EXPECT_TRUE(log.contains("no neighbour entry, known to be 0A:1B:2C:3D:4E:5F as of 90.000 s ago"));
    EXPECT_TRUE(world.ssdpAsked.empty());

    // The renewal at 5090 s makes the proof 91 s old at 5181 s, so it no longer counts, and SSDP
    // is asked instead.
    world.now += 91s;  // the check above renewed the proof
    world.ssdp["192.168.1.20"] = {kProbedCamera};
    EXPECT_EQ(probe().observe(camera(CameraEndpoint::network("192.168.1.20")), false, {}),
              PresenceObservation::ready(CameraEndpoint::network("192.168.1.20")));
    EXPECT_EQ(world.ssdpAsked, (std::vector<std::string>{"192.168.1.20"}));
    EXPECT_TRUE(log.contains("Kitchen: 192.168.1.20 announces itself as 0A:1B:2C:3D:4E:5F by SSDP, answered in 0 ms"));
}

TEST_F(ProbeFixture, SSDPEvidenceCases) {
    world.tcp["192.168.1.20"] = TCPProbeResult::open;
    // The proof names .99, so it gives no evidence for .20.
    world.memory.remember(kProbedCamera, "192.168.1.99");  // a proof naming another host does not count

    // Silent SSDP: not counted, memory untouched.
    EXPECT_EQ(probe().observe(camera(CameraEndpoint::network("192.168.1.20")), false, {}), PresenceObservation::notSeen());
    EXPECT_TRUE(log.contains("nothing says whose address that is: no neighbour entry, and no SSDP reply from 192.168.1.20 "
                             "carrying a MAC after 0 ms; not counted"));
    EXPECT_TRUE(world.memory.proofAge(kProbedCamera, "192.168.1.99"));
    EXPECT_TRUE(log.contains("Kitchen: not seen at 1 candidate(s) after 0 ms"));
    EXPECT_FALSE(log.contains("no recovery locator"));

    // Another MAC by SSDP: the proof is dropped.
    world.ssdp["192.168.1.20"] = {kOtherCamera};
    // A different MAC announced by .20 drops the camera's remembered proof, even though that proof
    // named .99.
    EXPECT_EQ(probe().observe(camera(CameraEndpoint::network("192.168.1.20")), false, {}), PresenceObservation::notSeen());
    EXPECT_TRUE(log.contains("Kitchen: 192.168.1.20:22 open, but by SSDP 192.168.1.20 announces itself as 02:00:00:00:00:01, "
                             "not 0A:1B:2C:3D:4E:5F; the address belongs to another device"));
    EXPECT_FALSE(world.memory.proofAge(kProbedCamera, "192.168.1.99"));
}

TEST_F(ProbeFixture, UnreachableCandidatesAreNotVerifiedAndTheMemoryIsLeftAlone) {
    // The neighbour entry alone proves nothing when the host is unreachable, so no proof is
    // recorded.
    world.neighbours["192.168.1.20"] = {kProbedCamera};
    EXPECT_EQ(probe().observe(camera(CameraEndpoint::network("192.168.1.20")), false, {}), PresenceObservation::notSeen());
    EXPECT_TRUE(log.contains("Kitchen: 192.168.1.20:22 unreachable after 0 ms"));
    EXPECT_FALSE(world.memory.proofAge(kProbedCamera, "192.168.1.20"));
}

TEST_F(ProbeFixture, ThoroughChecksAskTheRecoveryLocator) {
    // No candidates at all: straight to the locator, which suggests a new host.
    world.tcp["192.168.1.40"] = TCPProbeResult::open;
    recovery->answer = CameraEndpoint::network("192.168.1.40", 8080);
    world.ssdp["192.168.1.40"] = {kProbedCamera};
    // With no candidates, the thorough check goes straight to recovery; the host it suggests is
    // checked on port 22, not 8080, and verified by SSDP.
    EXPECT_EQ(probe().observe(camera(std::nullopt), true, {}), PresenceObservation::ready(CameraEndpoint::network("192.168.1.40")));
    EXPECT_TRUE(log.contains("Kitchen: thorough check of no candidates on port 22"));
    EXPECT_TRUE(log.contains("Kitchen: nothing verified at the candidates; asking ScriptedLocator for a new address"));
    EXPECT_TRUE(log.contains("Kitchen: recovery suggests 192.168.1.40; checking it"));
    EXPECT_TRUE(log.contains("Kitchen: ready at 192.168.1.40 after 0 ms"));
    EXPECT_EQ(world.tcpAsked.back(), "192.168.1.40:22");  // the suggested port is ignored

    // A host already tried.
    recovery->answer = CameraEndpoint::network("192.168.1.20");
    // The suggested host was already a candidate, so it is not checked again.
    EXPECT_EQ(probe().observe(camera(CameraEndpoint::network("192.168.1.20")), true, {}), PresenceObservation::notSeen());
    EXPECT_TRUE(log.contains("Kitchen: recovery found 192.168.1.20, already tried; not seen after 0 ms"));

    // Nothing found, and a failing locator.
    recovery->answer = std::nullopt;
    EXPECT_EQ(probe().observe(camera(std::nullopt), true, {}), PresenceObservation::notSeen());
    EXPECT_TRUE(log.contains("Kitchen: recovery found nothing; not seen after 0 ms"));
    recovery->fail = true;
    // A throwing locator is logged as an error, and the observation is still notSeen.
    EXPECT_EQ(probe().observe(camera(std::nullopt), true, {}), PresenceObservation::notSeen());
    EXPECT_TRUE(log.contains("probe", SystemLogType::error, "Kitchen: recovery failed: The SSDP socket could not be opened"));

    // A quick check never asks it; a thorough one without a locator says so.
    const int calls = recovery->calls;
    // A quick check never calls the locator.
    probe().observe(camera(std::nullopt), false, {});
    EXPECT_EQ(recovery->calls, calls);
    // A thorough check without a locator notes that in its not-seen line.
    probe(false).observe(camera(std::nullopt), true, {});
    EXPECT_TRUE(log.contains("Kitchen: not seen at 0 candidate(s) after 0 ms, no recovery locator"));
}

}  // namespace
}  // namespace tavo
