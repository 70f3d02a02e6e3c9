/*
 * Drives the SDK's device callback object directly and checks what reaches the relay's event
 * stream. Each test starts from a connection that has a fresh relay as its delegate and has been
 * connected in contents transfer mode. It then calls the callback methods as the SDK would and
 * compares the events that are already queued. The cases cover the mapping of each notification to
 * one event, batches of property changes, the delegate being fixed once connecting starts,
 * per-thread ordering, and callbacks that arrive after the connection or its last holder has gone.
 */
#include "VuvaCameraRemote/ConnectionBox.hpp"
#include "VuvaCameraRemote/VuvaEventRelay.hpp"
#include "VuvaCameraRemote/tests/support/BridgeTestSupport.hpp"

#include <latch>
#include <thread>

namespace tavo {
namespace {

using testing::BridgeTest;

class CallbackTest : public BridgeTest {
protected:
    // The delegate must be set before connectWithMode, because DelegateIsFixedOnceConnecting shows
    // that a later setDelegate is refused. The callback pointer is read from the fake SDK only
    // after the connect has run.
    void SetUp() override {
        BridgeTest::SetUp();
        relay_ = std::make_shared<VuvaEventRelay>();
        connection_ = makeConnection();
        ASSERT_TRUE(connection_->setDelegate(relay_));
        ASSERT_TRUE(connection_->connectWithMode(DZSDKControlModeContentsTransfer, false, "u", "p", "f", nullptr));
        callback_ = sdk_->callback().get();
    }

    // Drops the fixture's own references before the base tear-down. A test that already reset one
    // of them leaves a null pointer, and reset on a null pointer does nothing.
    void TearDown() override {
        connection_.reset();
        relay_.reset();
        BridgeTest::TearDown();
    }

    // tryNext returns empty instead of waiting, so a missing event shows up as a shorter vector
    // rather than as a hang.
    std::vector<VuvaEvent> drain() {
        std::vector<VuvaEvent> events;
        while (auto event = relay_->stream().tryNext()) events.push_back(*event);
        return events;
    }

    std::shared_ptr<VuvaEventRelay> relay_;
    std::shared_ptr<DZSDKConnection> connection_;
    // Borrowed from the fake SDK. CallbacksAfterTheConnectionWasReleasedAreIgnored still calls it
    // after connection_ is reset.
    DZSDK::IDeviceCallback* callback_ = nullptr;
};

// Each callback yields exactly one event in call order, and the connected flag follows OnConnected
// and OnDisconnected. A transfer notification whose code is neither start nor finish (0x20023
// here) becomes TransferFailed, carrying an error built from that code under the "Transfer" label.
TEST_F(CallbackTest, EveryNotificationBecomesOneEventInOrder) {
    char path[] = "/stage/DSC00001.JPG";
    callback_->OnConnected(DZSDK::DeviceConnectionVersion_RemoteSDK);
    EXPECT_TRUE(connection_->isConnected());
    callback_->OnWarning(0x20002);
    callback_->OnNotifyContentsTransfer(0x20025, 12, nullptr);
    callback_->OnNotifyContentsTransfer(0x20026, 12, path);
    callback_->OnNotifyContentsTransfer(0x20023, 13, nullptr);
    callback_->OnError(0x8207);
    callback_->OnDisconnected(0);
    EXPECT_FALSE(connection_->isConnected());

    const auto events = drain();
    // Built the same way the relay builds it, so the event comparison covers the error text too;
    // the checks below pin its code and the prefix of its description.
    const auto transferCancel = DZSDKMakeError(0x20023, "Transfer");
    const std::vector<VuvaEvent> expected = {
        {VuvaEvent::Connected{}},
        {VuvaEvent::Warning{VuvaErrorInfo::from(DZSDKMakeError(0x20002, "Camera warning"))}},
        {VuvaEvent::TransferStarted{12}},
        {VuvaEvent::TransferFinished{12, "/stage/DSC00001.JPG"}},
        {VuvaEvent::TransferFailed{13, VuvaErrorInfo::from(transferCancel)}},
        {VuvaEvent::Failed{VuvaErrorInfo::from(DZSDKMakeError(0x8207, "Camera error"))}},
        {VuvaEvent::Disconnected{std::nullopt}},
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(transferCancel.code(), 0x20023);
    EXPECT_TRUE(transferCancel.localizedDescription().starts_with("Transfer: "));
    // A disconnect with code 0 carries no error, and the log gives its reason as None.
    EXPECT_TRUE(logged("Callback OnDisconnected: None"));
}

// A nonzero reason is kept as an error whose description has the symbol and the decimal code
// (0x8207 is 33287) and whose message has the hex form padded to eight digits.
TEST_F(CallbackTest, DisconnectWithAReasonCarriesIt) {
    callback_->OnDisconnected(0x8207);
    const auto events = drain();
    ASSERT_EQ(events.size(), 1u);
    const auto* disconnected = events[0].getIf<VuvaEvent::Disconnected>();
    ASSERT_NE(disconnected, nullptr);
    ASSERT_TRUE(disconnected->error);
    EXPECT_EQ(disconnected->error->description(), "Connect_Disconnected (code 33287)");
    EXPECT_EQ(disconnected->error->message, "Disconnected: Connect_Disconnected (0x00008207)");
}

// A 17-code batch that includes 0x726 gives PropertiesChanged and then
// ContentsTransferStatusChanged. Two codes without 0x726 give only the count, and zero codes with
// a null array still give PropertiesChanged{0}.
TEST_F(CallbackTest, PropertyChanges) {
    std::uint32_t many[17] = {};
    for (std::uint32_t i = 0; i < 17; ++i) many[i] = 0x700 + i;
    // The last slot is replaced, so the batch is 0x700 through 0x70F plus 0x726, the code the log
    // names ContentsTransferStatus.
    many[16] = 0x726;
    callback_->OnPropertyChangedCodes(17, many);
    std::uint32_t two[2] = {0x702, 0x703};
    callback_->OnPropertyChangedCodes(2, two);
    callback_->OnPropertyChangedCodes(0, nullptr);

    const std::vector<VuvaEvent> expected = {
        {VuvaEvent::PropertiesChanged{17}},
        {VuvaEvent::ContentsTransferStatusChanged{}},
        {VuvaEvent::PropertiesChanged{2}},
        {VuvaEvent::PropertiesChanged{0}},
    };
    EXPECT_EQ(drain(), expected);
    int nameLines = 0;
    // Counts log lines that join names with ", ". Only the two-code batch produces one, so neither
    // the 17-code batch nor the empty batch is logged as a joined name list.
    for (const auto& line : sdkLines()) nameLines += line.starts_with("Property changed: ") && line.find(", ") != std::string::npos;
    EXPECT_EQ(nameLines, 1);  // the two-code change only
    EXPECT_TRUE(logged("Property changed: "));
    EXPECT_TRUE(logged("Property changed: ContentsTransferStatus"));
}

// After connectWithMode a second setDelegate is refused, and the first relay still receives the
// event.
TEST_F(CallbackTest, DelegateIsFixedOnceConnecting) {
    EXPECT_FALSE(connection_->setDelegate(std::make_shared<VuvaEventRelay>()));
    callback_->OnConnected(DZSDK::DeviceConnectionVersion_RemoteSDK);
    EXPECT_EQ(drain().size(), 1u);
}

// With the relay gone the event is dropped, but isConnected still turns true, so the flag does not
// depend on a delegate being alive.
TEST_F(CallbackTest, GoneDelegateDropsEventsButTheFlagStillFollows) {
    relay_.reset();
    callback_->OnConnected(DZSDK::DeviceConnectionVersion_RemoteSDK);
    EXPECT_TRUE(connection_->isConnected());
}

// Four threads each send 200 start notifications with handles t*1000+i. The reader uses the
// blocking next and checks that each thread's indices arrive as 0, 1, 2 and so on, although the
// threads interleave.
TEST_F(CallbackTest, EventsFromManyThreadsKeepEachThreadsOrder) {
    constexpr int kThreads = 4;
    constexpr std::uint32_t kPerThread = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t] {
            for (std::uint32_t i = 0; i < kPerThread; ++i) callback_->OnNotifyContentsTransfer(0x20025, t * 1000 + i, nullptr);
        });
    }
    std::vector<std::uint32_t> last(kThreads, 0);
    std::vector<std::uint32_t> seen(kThreads, 0);
    for (std::uint32_t n = 0; n < kThreads * kPerThread; ++n) {
        const auto event = relay_->stream().next();
        ASSERT_TRUE(event);
        const auto handle = event->getIf<VuvaEvent::TransferStarted>()->handle;
        // Indices stay below 1000, so handle 2017 decodes as thread 2, index 17.
        const auto thread = handle / 1000;
        const auto index = handle % 1000;
        EXPECT_EQ(index, seen[thread]);
        ++seen[thread];
        last[thread] = index;
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(seen[t], kPerThread);
}

// After the move the box holds the last reference to the connection. Resetting the box on another
// thread must still run ReleaseDevice on the SDK call queue. Because OnConnected left the
// connection connected, the release disconnects first, as the log line shows.
TEST_F(CallbackTest, LastReferenceDroppedOnACallbackThreadEndsOnTheQueue) {
    auto box = std::make_shared<ConnectionBox>(connection_);
    connection_.reset();
    callback_->OnConnected(DZSDK::DeviceConnectionVersion_RemoteSDK);
    std::thread sdkThread([&box] {
        // The session's last holder goes away on an SDK thread.
        box.reset();
    });
    sdkThread.join();
    // Runs the release that the box's destruction queued, so the checks below see it.
    flushQueue();
    EXPECT_TRUE(sdk_->called("ReleaseDevice(7)"));
    EXPECT_TRUE(sdk_->releaseDeviceRanOnQueue);
    EXPECT_TRUE(logged("Releasing device 7 while still connected; disconnecting first"));
}

// A job holds the shared SDK call queue, so the connection's release waits behind it. Callbacks
// sent in that window find the connection already released: they are logged and ignored and give
// no events.
TEST_F(CallbackTest, CallbacksAfterTheConnectionWasReleasedAreIgnored) {
    std::latch queueHeld(1);
    std::latch releaseQueue(1);
    std::thread holder([&] {
        SDKCallQueue::shared().run([&] {
            queueHeld.count_down();
            releaseQueue.wait();
        });
    });
    queueHeld.wait();
    // The end waits behind the held queue; the callback object is still alive.
    connection_.reset();
    callback_->OnError(0x8207);
    callback_->OnConnected(DZSDK::DeviceConnectionVersion_RemoteSDK);
    callback_->OnPropertyChangedCodes(0, nullptr);
    // Only now can the queued release run and reach ReleaseDevice.
    releaseQueue.count_down();
    holder.join();
    flushQueue();
    EXPECT_TRUE(drain().empty());
    EXPECT_TRUE(logged("Callback OnError after the connection was released; ignored"));
    EXPECT_TRUE(logged("Callback OnConnected after the connection was released; ignored"));
    EXPECT_TRUE(sdk_->called("ReleaseDevice(7)"));
}

// Notifications that the relay does not turn into events are accepted with null pointers and zero
// counts, and they leave the stream empty.
TEST_F(CallbackTest, UnusedNotificationsAreAccepted) {
    callback_->OnPropertyChanged();
    callback_->OnLvPropertyChanged();
    callback_->OnLvPropertyChangedCodes(0, nullptr);
    callback_->OnCompleteDownload(nullptr, 0);
    callback_->OnWarningExt(0x60000, 1, 2, 3);
    callback_->OnNotifyFTPTransferResult(0, 0, 0);
    callback_->OnNotifyRemoteTransferResult(0, 0, static_cast<char*>(nullptr));
    callback_->OnReceivePlaybackTimeCode(0);
    callback_->OnNotifyMonitorUpdated(0, 0);
    callback_->OnNotifyCommandExtResult(0, 0, 0);
    EXPECT_TRUE(drain().empty());
}

}  // namespace
}  // namespace tavo
