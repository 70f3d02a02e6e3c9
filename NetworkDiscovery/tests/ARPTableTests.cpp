/*
 * Tests ARPTable::current with a kernel reader that fills the caller's array from fixed PTARPEntry
 * records. The tests cover record conversion, a second read when the table outgrows the first
 * array, the empty-table notice, the mapping of read failures to std::system_error, and lookups. A
 * LogCapture in each test checks the log lines each case should produce.
 */
#include "NetworkDiscovery/ARPTable.hpp"
#include "NetworkDiscovery/tests/LogCapture.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace tavo {
namespace {

// The entry is zero-initialised, so copying at most size - 1 characters leaves the interface name
// terminated. The address bytes are copied in the order given.
PTARPEntry record(std::array<std::uint8_t, 6> mac, std::array<std::uint8_t, 4> address, const char* name) {
    PTARPEntry entry{};
    std::memcpy(entry.mac, mac.data(), 6);
    std::memcpy(&entry.ipv4, address.data(), 4);
    std::strncpy(entry.interfaceName, name, sizeof entry.interfaceName - 1);
    return entry;
}

// A kernel table of fixed records; remembers the capacities it was asked with.
struct FakeKernel {
    std::vector<PTARPEntry> table;
    std::vector<std::int32_t> capacities;

    ARPTable::Reader reader() {
        // Copies no more than capacity records but returns the full table size, as a kernel
        // reporting how many exist. Each call's capacity is recorded for the tests to compare.
        return [this](PTARPEntry* entries, std::int32_t capacity) -> std::int32_t {
            capacities.push_back(capacity);
            for (std::int32_t i = 0; i < capacity && i < static_cast<std::int32_t>(table.size()); ++i) entries[i] = table[i];
            return static_cast<std::int32_t>(table.size());
        };
    }
};

FakeKernel kernelOf(int count) {
    FakeKernel kernel;
    for (int i = 0; i < count; ++i) {
        // Spreading the index over two bytes gives each record a distinct MAC and address. i = 300
        // gives 02:00:00:00:01:2C at 10.0.1.44.
        kernel.table.push_back(record({2, 0, 0, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)},
                                      {10, 0, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i)}, "eth0"));
    }
    return kernel;
}

TEST(ARPTable, ConvertsRecordsIntoEntries) {
    FakeKernel kernel;
    kernel.table = {record({0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F}, {192, 168, 1, 20}, "en0"),
                    record({1, 2, 3, 4, 5, 6}, {10, 0, 0, 7}, "")};
    const ARPTable table = ARPTable::current(kernel.reader());
    ASSERT_EQ(table.entries.size(), 2u);
    EXPECT_EQ(table.entries[0].mac.description(), "0A:1B:2C:3D:4E:5F");
    EXPECT_EQ(table.entries[0].ipv4Address, "192.168.1.20");
    EXPECT_EQ(table.entries[0].interfaceName, "en0");
    EXPECT_EQ(table.entries[1].ipv4Address, "10.0.0.7");
    EXPECT_EQ(table.entries[1].interfaceName, "");
}

TEST(ARPTable, ReadsAgainOnlyWhenTheTableOutgrowsTheArray) {
    struct Case {
        int entries;
        std::vector<std::int32_t> capacities;
    };
    // A 256-entry table fits the first 256-slot array in one read. A 300-entry table needs a
    // second read, which the test expects at capacity 364, 64 above the reported count. An empty
    // table is read once.
    for (const Case& c : {Case{256, {256}}, Case{300, {256, 364}}, Case{0, {256}}}) {
        testing::LogCapture log;
        FakeKernel kernel = kernelOf(c.entries);
        const ARPTable table = ARPTable::current(kernel.reader());
        EXPECT_EQ(table.entries.size(), static_cast<std::size_t>(c.entries));
        EXPECT_EQ(kernel.capacities, c.capacities) << c.entries;
        EXPECT_EQ(log.contains("Neighbour table has 300 entries, more than the 256 asked for; reading again"), c.entries == 300);
        EXPECT_TRUE(log.contains("Neighbour table read: " + std::to_string(c.entries) + " IPv4 entries"));
    }
}

TEST(ARPTable, EmptyTableNoticeOncePerRunOfEmptyReads) {
    testing::LogCapture log;
    FakeKernel empty;
    FakeKernel full = kernelOf(1);
    const std::string notice = "The neighbour table is empty.";
    // The empty-notice state lasts between calls, so a non-empty read first sets it whatever
    // earlier tests left.
    ARPTable::current(full.reader());  // a known starting state
    ARPTable::current(empty.reader());
    ARPTable::current(empty.reader());
    EXPECT_EQ(log.count(notice), 1u);
    ARPTable::current(full.reader());
    ARPTable::current(empty.reader());
    EXPECT_EQ(log.count(notice), 2u);
    EXPECT_TRUE(log.contains("arp", SystemLogType::defaultType, notice));
}

TEST(ARPTable, AFailingReadThrowsThePOSIXErrorAndLogsIt) {
    struct Case {
        int errnoValue;
        int code;  // EIO stands in for a value that names no POSIX error
    };
    // The logged line keeps the raw errno value, while the thrown code carries the mapped one.
    for (const Case& c : {Case{EACCES, EACCES}, Case{0, EIO}, Case{70000, EIO}}) {
        testing::LogCapture log;
        try {
            ARPTable::current([&](PTARPEntry*, std::int32_t) {
                errno = c.errnoValue;
                return -1;
            });
            FAIL() << "no error";
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::error_code(c.code, std::generic_category()));
        }
        EXPECT_TRUE(log.contains("arp", SystemLogType::error,
                                 "Neighbour table read failed: " + std::generic_category().message(c.code) + " (errno " +
                                     std::to_string(c.errnoValue) + ")"));
    }
}

TEST(ARPTable, LookupsFollowTableOrderAndCompareHostTextExactly) {
    const MACAddress a(MACAddress::Bytes{0xA, 0, 0, 0, 0, 1});
    const MACAddress b(MACAddress::Bytes{0xB, 0, 0, 0, 0, 2});
    ARPTable table;
    // MAC b first appears at .31 and MAC a first at .20; address .20 lists a before b.
    table.entries = {{b, "192.168.1.31", "eth0"}, {a, "192.168.1.20", "eth0"}, {b, "192.168.1.20", "wlan0"}, {a, "192.168.1.40", "wlan0"}};
    EXPECT_EQ(table.macAddresses("192.168.1.20"), (std::vector<MACAddress>{a, b}));
    // Host text is compared exactly, so a zero-padded form of the same address matches nothing.
    EXPECT_TRUE(table.macAddresses("192.168.001.020").empty());
    EXPECT_EQ(table.ipv4Address(a), "192.168.1.20");
    EXPECT_EQ(table.ipv4Address(b), "192.168.1.31");
    EXPECT_EQ(table.ipv4Address(MACAddress(MACAddress::Bytes{})), std::nullopt);
}

TEST(ARPTable, EntriesHashWhatTheyCompare) {
    const ARPEntry one{MACAddress(MACAddress::Bytes{1, 2, 3, 4, 5, 6}), "10.0.0.1", "eth0"};
    ARPEntry other = one;
    EXPECT_EQ(std::hash<ARPEntry>{}(one), std::hash<ARPEntry>{}(other));
    other.interfaceName = "eth1";
    // The interface name is part of equality.
    EXPECT_NE(one, other);
}

// Reads the machine's own table through the default reader; the test passes whenever that read
// does not throw, whatever the table holds.
TEST(ARPTable, ReadsTheRealTable) { EXPECT_NO_THROW(ARPTable::current()); }

}  // namespace
}  // namespace tavo
