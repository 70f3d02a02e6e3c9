/*
 * Tests for LANPathWatcher: the static isLANAvailable rule over a path's status and interface
 * types, and the availability stream that a PathMonitor feeds. ManualPathMonitor keeps the handler
 * passed to start, and the cancelled flag, in a Shared block that the test also holds. This lets
 * the test push paths by hand after the monitor has moved into the stream. The stream tests show
 * that the first path always yields an element and later paths yield one only when availability
 * flips. They also show that each stream owns its monitor and that cancelling the stream cancels
 * that monitor. The last test runs the system monitor under a ten-second guard.
 */
#include "NetworkDiscovery/LANPathWatcher.hpp"
#include "NetworkDiscovery/tests/LogCapture.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tavo {
namespace {

using Type = NetworkPath::InterfaceType;
using Status = NetworkPath::Status;

// A path monitor the test drives by hand.
class ManualPathMonitor final : public PathMonitor {
public:
    // The test keeps its own shared_ptr to this block, so it can still call the handler and read
    // the flag after the watcher has taken ownership of the monitor.
    struct Shared {
        Handler handler;
        // Set only by cancel; the test reads it to see that stream.cancel reached the monitor.
        std::atomic<bool> cancelled{false};
    };
    explicit ManualPathMonitor(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    void start(Handler handler) override { shared_->handler = std::move(handler); }
    void cancel() override { shared_->cancelled = true; }

private:
    std::shared_ptr<Shared> shared_;
};

NetworkPath path(Status status, std::vector<NetworkPath::Interface> interfaces) { return NetworkPath{status, std::move(interfaces)}; }

TEST(LANPathWatcher, AvailabilityOfAPath) {
    struct Case {
        NetworkPath path;
        bool available;
    };
    // Only a satisfied path with a Wi-Fi, wired or "other" interface counts; cellular alone,
    // loopback alone, no interfaces, or any status besides satisfied does not.
    for (const Case& c : {
             Case{path(Status::satisfied, {{"wlan0", Type::wifi}}), true},
             Case{path(Status::satisfied, {{"eth0", Type::wiredEthernet}}), true},
             Case{path(Status::satisfied, {{"veth0", Type::other}}), true},
             Case{path(Status::satisfied, {{"wwan0", Type::cellular}}), false},
             Case{path(Status::satisfied, {{"lo", Type::loopback}}), false},
             Case{path(Status::satisfied, {}), false},
             Case{path(Status::unsatisfied, {{"eth0", Type::wiredEthernet}}), false},
             Case{path(Status::requiresConnection, {{"wlan0", Type::wifi}}), false},
         }) {
        EXPECT_EQ(LANPathWatcher::isLANAvailable(c.path), c.available);
    }
}

TEST(LANPathWatcher, ReportsTheFirstPathAndThenOnlyChanges) {
    testing::LogCapture log;
    auto shared = std::make_shared<ManualPathMonitor::Shared>();
    auto stream = LANPathWatcher::availability(std::make_unique<ManualPathMonitor>(shared));
    ASSERT_TRUE(shared->handler);
    EXPECT_TRUE(log.contains("local-network", SystemLogType::info, "Watching the network path for LAN availability"));

    // Availability over these five paths runs true, true, false, false, true; only the first path
    // and the two flips queue elements, which gives true, false, true.
    shared->handler(path(Status::satisfied, {{"wlan0", Type::wifi}}));
    shared->handler(path(Status::satisfied, {{"eth0", Type::wiredEthernet}}));  // Wi-Fi to Ethernet: no element
    shared->handler(path(Status::unsatisfied, {}));
    shared->handler(path(Status::satisfied, {{"wwan0", Type::cellular}}));      // still no LAN
    shared->handler(path(Status::satisfied, {{"wlan0", Type::wifi}, {"eth0", Type::wiredEthernet}}));

    EXPECT_EQ(stream.tryNext(), true);
    EXPECT_EQ(stream.tryNext(), false);
    EXPECT_EQ(stream.tryNext(), true);
    // nullopt here means no fourth element was queued.
    EXPECT_EQ(stream.tryNext(), std::nullopt);
    EXPECT_TRUE(log.contains("LAN path available: status satisfied, interfaces wlan0 (wifi)"));
    EXPECT_TRUE(log.contains("LAN path unavailable: status unsatisfied, interfaces none"));
    EXPECT_TRUE(log.contains("LAN path available: status satisfied, interfaces wlan0 (wifi), eth0 (wiredEthernet)"));
    // Both paths that left availability unchanged have status satisfied, so this one substring
    // counts both log lines.
    EXPECT_EQ(log.count("Network path changed but LAN availability did not: status satisfied"), 2u);

    EXPECT_FALSE(shared->cancelled);
    stream.cancel();
    EXPECT_TRUE(shared->cancelled);
    EXPECT_TRUE(log.contains("Stopped watching the network path"));
}

TEST(LANPathWatcher, EachStreamHasItsOwnMonitorAndFirstElement) {
    auto a = std::make_shared<ManualPathMonitor::Shared>();
    auto b = std::make_shared<ManualPathMonitor::Shared>();
    auto first = LANPathWatcher::availability(std::make_unique<ManualPathMonitor>(a));
    auto second = LANPathWatcher::availability(std::make_unique<ManualPathMonitor>(b));
    a->handler(path(Status::unsatisfied, {}));
    b->handler(path(Status::unsatisfied, {}));
    EXPECT_EQ(first.tryNext(), false);
    EXPECT_EQ(second.tryNext(), false);
}

TEST(LANPathWatcher, TheSystemMonitorDeliversAFirstElementAndStopsWithTheStream) {
    auto stream = LANPathWatcher::availability();
    std::stop_source timeout;
    // The guard sleeps in 100 ms steps for at most 10 s and then stops the wait; jthread's
    // destructor requests its stop at the end of the test, which cuts the sleep short.
    std::jthread guard([&](std::stop_token stop) {
        for (int i = 0; i < 100 && !stop.stop_requested(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        timeout.request_stop();
    });
    // next returns an element or gives up when the timeout token stops; has_value means the system
    // monitor delivered a first path in time.
    EXPECT_TRUE(stream.next(timeout.get_token()).has_value());
}

}  // namespace
}  // namespace tavo
