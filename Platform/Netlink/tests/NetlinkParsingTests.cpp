/*
 * Tests the netlink parsers against fixture-built dumps and, in two tests, the live kernel.
 * Neighbour tests check which entries parseNeighbourDump keeps, that it returns the full count
 * while writing only up to capacity, and that truncated or lying lengths end the walk. Gateway
 * tests check the default-route choice, path tests check evaluation and dump parsing, and the
 * monitor test starts a real monitor, waits for its first report and cancels twice.
 */
#include "Platform/Netlink/DefaultGateway.hpp"
#include "Platform/Netlink/NeighbourTable.hpp"
#include "Platform/Netlink/NetworkPath.hpp"
#include "Platform/Netlink/PathMonitor.hpp"
#include "Platform/Netlink/tests/NetlinkFixture.hpp"

#include <gtest/gtest.h>

#include <net/if.h>
#include <net/if_arp.h>
#include <sys/socket.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <cstring>
#include <string>

namespace tavo {
namespace {

using testing::NetlinkFixture;

const std::vector<std::uint8_t> kMacA = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
const std::vector<std::uint8_t> kMacB = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// Only index 3 has a name, so entries on any other index expect an empty interface name.
std::string nameFor(std::uint32_t index) { return index == 3 ? "eth0" : ""; }

// Of seven entries only two are expected back, in dump order: the reachable one on index 3 and the
// stale one on index 9.
TEST(NeighbourDump, KeepsResolvedIPv4EntriesWithSixByteAddressesInKernelOrder) {
    NetlinkFixture dump;
    dump.neighbour(AF_INET, NUD_REACHABLE, 3, {192, 168, 1, 20}, kMacA)
        .neighbour(AF_INET, NUD_INCOMPLETE, 3, {192, 168, 1, 21}, {})            // resolution pending
        .neighbour(AF_INET, NUD_FAILED, 3, {192, 168, 1, 22}, kMacA)             // given up
        .neighbour(AF_INET, NUD_STALE, 3, {192, 168, 1, 23}, {1, 2, 3, 4, 5, 6, 7, 8})  // not six bytes
        .neighbour(AF_INET6, NUD_REACHABLE, 3, std::vector<std::uint8_t>(16, 1), kMacA)
        .neighbour(AF_INET, NUD_NOARP, 1, {127, 0, 0, 1}, std::vector<std::uint8_t>(6, 0))
        .neighbour(AF_INET, NUD_STALE, 9, {10, 0, 0, 7}, kMacB)                 // index without a name
        .done();
    // Eight slots exceed what the dump can fill, so the returned count alone shows how many
    // entries were kept.
    std::array<PTARPEntry, 8> entries{};
    ASSERT_EQ(parseNeighbourDump(dump.bytes(), entries.data(), 8, nameFor), 2);

    EXPECT_EQ(0, std::memcmp(entries[0].mac, kMacA.data(), 6));
    const std::uint8_t expectedAddress[4] = {192, 168, 1, 20};
    EXPECT_EQ(0, std::memcmp(&entries[0].ipv4, expectedAddress, 4));
    EXPECT_EQ(entries[0].interfaceIndex, 3u);
    EXPECT_STREQ(entries[0].interfaceName, "eth0");
    // The reserved bytes are expected zero in a written entry.
    EXPECT_EQ(entries[0]._reserved[0], 0);

    EXPECT_EQ(0, std::memcmp(entries[1].mac, kMacB.data(), 6));
    EXPECT_STREQ(entries[1].interfaceName, "");
}

TEST(NeighbourDump, CountsBeyondTheCapacityWithoutWritingPastIt) {
    NetlinkFixture dump;
    for (int i = 0; i < 5; ++i) dump.neighbour(AF_INET, NUD_REACHABLE, 3, {10, 0, 0, static_cast<std::uint8_t>(i)}, kMacA);
    const auto bytes = dump.done().bytes();

    std::array<PTARPEntry, 3> entries{};
    // Filling with 0xEE marks every byte the parser must leave alone; five entries meet a capacity
    // of two.
    std::memset(entries.data(), 0xEE, sizeof entries);
    EXPECT_EQ(parseNeighbourDump(bytes, entries.data(), 2, nameFor), 5);
    EXPECT_EQ(entries[2].mac[0], 0xEE);  // the record after the capacity is untouched

    // With capacity zero, or a null array and negative capacity, the parser still counts all five.
    EXPECT_EQ(parseNeighbourDump(bytes, entries.data(), 0, nameFor), 5);
    EXPECT_EQ(parseNeighbourDump(bytes, nullptr, -1, nameFor), 5);
}

TEST(NeighbourDump, TruncatedOrGarbledBytesEndTheWalk) {
    NetlinkFixture dump;
    dump.neighbour(AF_INET, NUD_REACHABLE, 3, {10, 0, 0, 1}, kMacA).neighbour(AF_INET, NUD_REACHABLE, 3, {10, 0, 0, 2}, kMacA);
    auto bytes = dump.bytes();
    std::array<PTARPEntry, 4> entries{};
    auto cut = bytes;
    // Removing three bytes leaves the second message's length past the buffer end, so only the
    // first entry is read.
    cut.resize(bytes.size() - 3);
    EXPECT_EQ(parseNeighbourDump(cut, entries.data(), 4, nameFor), 1);

    auto lying = bytes;
    const std::uint32_t huge = 0xFFFFFF;
    // The first message's length now exceeds the buffer, so the walk stops before any entry; an
    // empty buffer also gives zero.
    std::memcpy(lying.data(), &huge, 4);
    EXPECT_EQ(parseNeighbourDump(lying, entries.data(), 4, nameFor), 0);
    EXPECT_EQ(parseNeighbourDump({}, entries.data(), 4, nameFor), 0);
}

TEST(NeighbourTableReader, ReadsTheKernelTable) {
    // Reads the live table: first with no buffer to get a count, then into count plus eight slots;
    // both calls must return a non-negative result.
    const std::int32_t count = PTReadARPEntries(nullptr, 0);
    ASSERT_GE(count, 0) << "errno " << errno;
    std::vector<PTARPEntry> entries(static_cast<std::size_t>(count) + 8);
    EXPECT_GE(PTReadARPEntries(entries.data(), static_cast<std::int32_t>(entries.size())), 0);
}

// Defaults build an IPv4 unicast route; an empty gateway or absent metric leaves that attribute
// out.
NetlinkFixture& route(NetlinkFixture& f, std::uint8_t dstLen, std::uint8_t table, std::vector<std::uint8_t> gateway,
                      std::optional<std::uint32_t> metric, std::uint8_t type = RTN_UNICAST, int family = AF_INET) {
    rtmsg r{};
    r.rtm_family = static_cast<std::uint8_t>(family);
    r.rtm_dst_len = dstLen;
    r.rtm_table = table;
    r.rtm_type = type;
    f.message(RTM_NEWROUTE, r);
    if (!gateway.empty()) f.attribute(RTA_GATEWAY, gateway.data(), gateway.size());
    if (metric) f.attribute32(RTA_PRIORITY, *metric);
    return f;
}

TEST(DefaultGatewayDump, ChoosesTheMainTableDefaultRouteWithTheLowestMetric) {
    NetlinkFixture f;
    route(f, 24, RT_TABLE_MAIN, {}, std::nullopt);                     // the LAN itself
    route(f, 0, RT_TABLE_LOCAL, {10, 9, 9, 9}, 0);                     // another table
    route(f, 0, RT_TABLE_MAIN, {192, 168, 1, 1}, 600);
    route(f, 0, RT_TABLE_MAIN, {192, 168, 2, 1}, 100);
    route(f, 0, RT_TABLE_MAIN, {192, 168, 3, 1}, 100);                 // equal metric: the first stays
    route(f, 0, RT_TABLE_MAIN, {}, 1);                                 // no gateway (device route)
    route(f, 0, RT_TABLE_MAIN, {10, 1, 1, 1}, 0, RTN_UNREACHABLE);
    EXPECT_EQ(parseIPv4DefaultGateway(f.done().bytes()), "192.168.2.1");
}

TEST(DefaultGatewayDump, NoDefaultRouteGivesNone) {
    NetlinkFixture f;
    route(f, 24, RT_TABLE_MAIN, {}, std::nullopt);
    // A route with a gateway but an 8-bit prefix is not a default route.
    route(f, 8, RT_TABLE_MAIN, {10, 0, 0, 1}, 0);
    EXPECT_EQ(parseIPv4DefaultGateway(f.done().bytes()), std::nullopt);
    // An empty dump also gives none.
    EXPECT_EQ(parseIPv4DefaultGateway({}), std::nullopt);
}

TEST(NetworkPathEvaluation, UpAddressedNonLoopbackLinksMakeTheSatisfiedPath) {
    using Type = NetworkPath::InterfaceType;
    // Listed out of index order so the test also shows evaluation sorting by index.
    std::vector<LinkState> links = {
        {5, "wlan0", true, false, Type::wifi},
        {1, "lo", true, true, Type::loopback},
        {2, "eth0", true, false, Type::wiredEthernet},
        {3, "eth1", false, false, Type::wiredEthernet},  // down
        {4, "eth2", true, false, Type::wiredEthernet},   // no IPv4 address
    };
    const std::vector<std::uint32_t> addressed = {1, 2, 3, 5};
    const NetworkPath path = evaluateNetworkPath(links, addressed);
    EXPECT_EQ(path.status, NetworkPath::Status::satisfied);
    // Index 2 sorts before 5, so eth0 comes before wlan0; lo, eth1 and eth2 are excluded as
    // loopback, down and unaddressed.
    EXPECT_EQ(path.interfaces, (std::vector<NetworkPath::Interface>{{"eth0", Type::wiredEthernet}, {"wlan0", Type::wifi}}));

    // A lone loopback link, though up and addressed, leaves the path unsatisfied.
    const NetworkPath loopbackOnly = evaluateNetworkPath({links[1]}, addressed);
    EXPECT_EQ(loopbackOnly.status, NetworkPath::Status::unsatisfied);
    EXPECT_TRUE(loopbackOnly.interfaces.empty());
}

TEST(NetworkPathEvaluation, ReadsLinksAndAddressesFromDumps) {
    NetlinkFixture links;
    ifinfomsg lo{};
    lo.ifi_index = 1;
    lo.ifi_type = ARPHRD_LOOPBACK;
    lo.ifi_flags = IFF_UP | IFF_RUNNING | IFF_LOOPBACK;
    // The name length of 3 includes the terminator.
    links.message(RTM_NEWLINK, lo).attribute(IFLA_IFNAME, "lo", 3);
    ifinfomsg tunnel{};
    tunnel.ifi_index = 7;
    tunnel.ifi_type = ARPHRD_NONE;
    tunnel.ifi_flags = IFF_UP | IFF_RUNNING;
    // ARPHRD_NONE makes classify return other before any sysfs lookup.
    links.message(RTM_NEWLINK, tunnel).attribute(IFLA_IFNAME, "tun-pictavo", 12);
    const auto parsed = parseLinkDump(links.done().bytes());
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_TRUE(parsed[0].loopback);
    EXPECT_EQ(parsed[0].type, NetworkPath::InterfaceType::loopback);
    EXPECT_EQ(parsed[1].name, "tun-pictavo");
    EXPECT_EQ(parsed[1].type, NetworkPath::InterfaceType::other);
    EXPECT_TRUE(parsed[1].up);

    NetlinkFixture addresses;
    ifaddrmsg v4{};
    v4.ifa_family = AF_INET;
    v4.ifa_index = 7;
    ifaddrmsg v6{};
    v6.ifa_family = AF_INET6;
    v6.ifa_index = 1;
    // The IPv6 entry is dropped and the repeated IPv4 index 7 appears once.
    addresses.message(RTM_NEWADDR, v4).message(RTM_NEWADDR, v6).message(RTM_NEWADDR, v4);
    EXPECT_EQ(parseIPv4AddressDump(addresses.done().bytes()), (std::vector<std::uint32_t>{7}));
}

TEST(NetworkPathMonitor, ReportsTheCurrentPathFirstAndStopsOnCancel) {
    auto monitor = makeNetlinkPathMonitor();
    std::mutex mutex;
    std::condition_variable reported;
    int reports = 0;
    monitor->start([&](const NetworkPath&) {
        std::lock_guard lock(mutex);
        ++reports;
        reported.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        // Allows up to ten seconds for the first report, which the loop sends before waiting for
        // any event.
        ASSERT_TRUE(reported.wait_for(lock, std::chrono::seconds(10), [&] { return reports > 0; }));
    }
    monitor->cancel();
    // Once cancel returns from outside the handler the loop has been joined, so the count cannot
    // grow; the second cancel must add no report.
    const int afterCancel = reports;
    monitor->cancel();
    EXPECT_EQ(reports, afterCancel);
}

}  // namespace
}  // namespace tavo
