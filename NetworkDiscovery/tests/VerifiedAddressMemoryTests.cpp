/*
 * Checks VerifiedAddressMemory's behaviour. Remembering a MAC at a host stores a proof, and
 * remembering it at another host replaces that proof. Forgetting removes the proof, and proofAge
 * reports how long ago the proof was last renewed. The fixture hands the memory a clock that reads
 * its own `now`, so a test moves time by changing that field. The shared instance and a threaded
 * run check the real clock and concurrent use.
 */
#include "NetworkDiscovery/VerifiedAddressMemory.hpp"
#include "NetworkDiscovery/tests/LogCapture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tavo {
namespace {

using namespace std::chrono_literals;

const MACAddress kMac(MACAddress::Bytes{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F});

struct MemoryFixture : ::testing::Test {
    ContinuousInstant now{1000s};
    // The lambda captures `this`, so every clock read sees the field's current value rather than a
    // copy taken at construction.
    VerifiedAddressMemory memory{[this] { return now; }};
    testing::LogCapture log;
};

TEST_F(MemoryFixture, RememberingTheSameHostRenewsTheInstantAndLogsOnce) {
    memory.remember(kMac, "192.168.1.20");
    now += 30s;
    // Remembered at 1000 s and read at 1030 s, so the age is 30 s.
    EXPECT_EQ(memory.proofAge(kMac, "192.168.1.20"), ContinuousInstant(30s));
    memory.remember(kMac, "192.168.1.20");
    // Renewing at 1030 s brings the age back to zero.
    EXPECT_EQ(memory.proofAge(kMac, "192.168.1.20"), ContinuousInstant(0s));
    // Only the first remember logs; renewing the same host is silent.
    EXPECT_EQ(log.count("0A:1B:2C:3D:4E:5F is remembered at 192.168.1.20"), 1u);
}

TEST_F(MemoryFixture, ANewHostReplacesTheOldProof) {
    memory.remember(kMac, "192.168.1.20");
    memory.remember(kMac, "192.168.1.31");
    EXPECT_TRUE(log.contains("probe", SystemLogType::debug, "0A:1B:2C:3D:4E:5F is remembered at 192.168.1.31 (was 192.168.1.20)"));
    // The replaced host keeps no proof, so asking about it gives nullopt.
    EXPECT_EQ(memory.proofAge(kMac, "192.168.1.20"), std::nullopt);
    EXPECT_TRUE(memory.proofAge(kMac, "192.168.1.31"));
}

TEST_F(MemoryFixture, ForgetRemovesWhateverHostAndLogsOnlyWhenThereWasOne) {
    memory.forget(kMac);
    // Forgetting a MAC that was never remembered logs nothing.
    EXPECT_FALSE(log.contains("no longer remembered"));
    memory.remember(kMac, "192.168.1.20");
    memory.forget(kMac);
    EXPECT_TRUE(log.contains("0A:1B:2C:3D:4E:5F is no longer remembered at 192.168.1.20"));
    EXPECT_EQ(memory.proofAge(kMac, "192.168.1.20"), std::nullopt);
}

TEST(VerifiedAddressMemory, TheSharedMemoryCountsOnTheContinuousClock) {
    VerifiedAddressMemory& shared = VerifiedAddressMemory::shared();
    EXPECT_EQ(&shared, &VerifiedAddressMemory::shared());
    const MACAddress mac(MACAddress::Bytes{0xFE, 0, 0, 0, 0, 0x99});
    shared.remember(mac, "10.9.9.9");
    const auto age = shared.proofAge(mac, "10.9.9.9");
    ASSERT_TRUE(age);
    // Against a real clock, only a non-negative age can be checked.
    EXPECT_GE(age->count(), 0);
    shared.forget(mac);
}

}  // namespace
}  // namespace tavo

namespace tavo {
namespace {

TEST(VerifiedAddressMemory, ConcurrentProbesShareOneTable) {
    std::atomic<std::int64_t> ticks{0};
    // Each clock read takes the next tick, so no two calls see the same instant.
    VerifiedAddressMemory memory([&] { return ContinuousInstant(ticks.fetch_add(1)); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&memory, t] {
            // t % 4 makes two threads share each of the four MACs.
            const MACAddress mac(MACAddress::Bytes{0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(t % 4)});
            for (int i = 0; i < 200; ++i) {
                memory.remember(mac, "10.0.0." + std::to_string(i % 3));
                (void)memory.proofAge(mac, "10.0.0.1");
                // Forgets at i = 0, 50, 100 and 150; the final iteration, i = 199, only remembers.
                if (i % 50 == 0) memory.forget(mac);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) {
        const MACAddress mac(MACAddress::Bytes{0x02, 0, 0, 0, 0, static_cast<std::uint8_t>(t)});
        int proven = 0;
        for (int h = 0; h < 3; ++h) proven += memory.proofAge(mac, "10.0.0." + std::to_string(h)).has_value();
        // Each thread's last step remembers host 199 % 3 = 1, so whichever thread finishes last
        // leaves a single proof for its MAC.
        EXPECT_EQ(proven, 1);  // one proof per MAC, naming one host
    }
}

}  // namespace
}  // namespace tavo
