/*
 * Reads the kernel's IPv4 neighbour table through a reader callback into fixed-size records,
 * rereading with a larger buffer until every entry fits. Each record becomes an ARPEntry holding
 * its MAC, dotted address and interface name. A read failure is logged and thrown as
 * std::system_error. A process-wide flag behind a mutex makes an empty table noticed once per run
 * of empty reads, and a read with entries resets it. Lookups by host or MAC scan the entries in
 * table order, and ARPEntry gets a std::hash over all three fields.
 */
#include "NetworkDiscovery/ARPTable.hpp"
#include "NetworkDiscovery/PosixHandles.hpp"

#include "NetworkDiscovery/DiscoveryLog.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

namespace tavo {

namespace {

using discovery::knownErrno;

constexpr const char* kFunction = "current()";

// Set while a run of empty reads has been reported, so it is reported once.
std::mutex& emptyNoticeLock() {
    static auto* lock = new std::mutex;
    return *lock;
}
// Read and written only while emptyNoticeLock is held.
bool emptyNoticeGiven = false;

}  // namespace

std::string dottedIPv4(std::uint32_t networkOrderAddress) {
    std::uint8_t bytes[4];
    std::memcpy(bytes, &networkOrderAddress, 4);
    return fmt::format("{}.{}.{}.{}", bytes[0], bytes[1], bytes[2], bytes[3]);
}

ARPTable ARPTable::current() { return current(PTReadARPEntries); }

ARPTable ARPTable::current(const Reader& reader) {
    const auto& logger = discovery::arpLogger();
    std::int32_t capacity = 256;
    std::vector<PTARPEntry> records;
    std::int32_t result = 0;
    for (;;) {
        records.assign(static_cast<std::size_t>(capacity), PTARPEntry{});
        // Cleared so that the errno read after a failure comes from this call.
        errno = 0;
        result = reader(records.data(), capacity);
        if (result < 0) {
            const int raw = errno;
            const std::error_code error(knownErrno(raw), std::generic_category());
            TAVO_LOG_ERROR(logger, kFunction,
                           fmt::format("Neighbour table read failed: {} (errno {})", error.message(), raw));
            throw std::system_error(error);
        }
        // The reader returns the full entry count, which may exceed capacity. For example, 300
        // entries against 256 sets capacity to 364 and reads again, repeating while the table
        // keeps growing.
        if (result <= capacity) break;
        TAVO_LOG_DEBUG(logger, kFunction,
                       fmt::format("Neighbour table has {} entries, more than the {} asked for; reading again", result,
                                   capacity));
        capacity = result + 64;
    }

    ARPTable table;
    table.entries.reserve(static_cast<std::size_t>(result));
    for (std::int32_t i = 0; i < result; ++i) {
        const PTARPEntry& record = records[static_cast<std::size_t>(i)];
        MACAddress::Bytes mac;
        std::memcpy(mac.data(), record.mac, 6);
        table.entries.push_back(ARPEntry{MACAddress(mac), dottedIPv4(record.ipv4),
                                         std::string(record.interfaceName, strnlen(record.interfaceName, sizeof record.interfaceName))});
    }

    TAVO_LOG_DEBUG(logger, kFunction, fmt::format("Neighbour table read: {} IPv4 entries", table.entries.size()));
    // The decision is made under the lock, and the notice is logged after the lock is released.
    bool report = false;
    {
        std::lock_guard lock(emptyNoticeLock());
        if (!table.entries.empty()) {
            emptyNoticeGiven = false;
        } else {
            report = !emptyNoticeGiven;
            emptyNoticeGiven = true;
        }
    }
    if (report) {
        TAVO_LOG_NOTICE(logger, kFunction,
                        "The neighbour table is empty. In a sandbox or a network namespace of its own the kernel "
                        "withholds it from apps; an address is then verified by what the device announces about "
                        "itself over SSDP");
    }
    return table;
}

std::vector<MACAddress> ARPTable::macAddresses(const std::string& forHost) const {
    std::vector<MACAddress> macs;
    for (const auto& entry : entries) {
        // A host may map to several MACs or none; all are returned.
        if (entry.ipv4Address == forHost) macs.push_back(entry.mac);
    }
    return macs;
}

std::optional<std::string> ARPTable::ipv4Address(const MACAddress& forMAC) const {
    for (const auto& entry : entries) {
        // Only the first matching entry's address is returned.
        if (entry.mac == forMAC) return entry.ipv4Address;
    }
    return std::nullopt;
}

}  // namespace tavo

std::size_t std::hash<tavo::ARPEntry>::operator()(const tavo::ARPEntry& entry) const noexcept {
    tavo::Hasher hasher;
    hasher.combine(entry.mac).combine(entry.ipv4Address).combine(entry.interfaceName);
    return hasher.finalize();
}
