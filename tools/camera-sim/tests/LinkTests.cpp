/*
 * Tests the simulator's link layer. PtpIpStream takes raw bytes from one connection, frames them
 * into PTP/IP packets and hands operations to a PtpResponder built by the registry's factory. The
 * registry also pairs an event stream with its command stream by connection number. Replies go to
 * a PacketWriter, here a PacketCollector that cuts them back into packets. FaultyWriter wraps
 * another writer and cuts or stalls the link after a set number of bytes.
 */
#include "tools/camera-sim/FaultyWriter.hpp"
#include "tools/camera-sim/PtpIpStream.hpp"

#include "plugins/ptp-ip/wire/ByteWriter.hpp"
#include "plugins/ptp-ip/wire/PtpCodes.hpp"
#include "tools/camera-sim/tests/PacketCollector.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace camsim;
using namespace ptpip;
using camsim::testing::PacketCollector;

namespace {

// Counts bytes without looking at them.
struct CountingWriter : PacketWriter {
    // Accepts every write in full, so a FaultyWriter wrapped around it shows exactly how many
    // bytes it let through.
    bool write(std::span<const std::uint8_t> bytes) override {
        bytesWritten += bytes.size();
        return true;
    }
    std::size_t bytesWritten = 0;
};

// Joins encoded packets into one buffer, so a single onBytes call can carry several packets at
// once.
std::vector<std::uint8_t> concat(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct StreamFixture : ::testing::Test {
    // Three generated files of 10 bytes each keep the card small.
    StreamFixture() {
        GenerateOptions o;
        o.count = 3;
        o.fileSize = 10;
        card = Card::generate(o);
    }
    Card card;
    CameraProfile profile;
    CameraState state{50, {}};
    Faults faults;
    // The factory captures this, so every responder shares the fixture's card, profile, state and
    // faults. Those members are declared first, so they exist before the registry does.
    PtpIpConnectionRegistry registry{[this] { return std::make_unique<PtpResponder>(card, profile, state, faults); }};
};

} // namespace

TEST_F(StreamFixture, CommandAndEventChannelsPairByConnectionNumber) {
    PacketCollector commandOut, eventOut;
    bool eventClosed = false;
    PtpIpStream command(registry, commandOut, u"cam", [] {});
    auto event = std::make_unique<PtpIpStream>(registry, eventOut, u"cam", [&] { eventClosed = true; });

    // The command channel's init ack carries the connection number that the event channel must
    // quote to be paired with it.
    ASSERT_TRUE(command.onBytes(encode(InitCommandRequest{{}, u"host", kPtpIpProtocolVersion})));
    auto packets = commandOut.take();
    ASSERT_EQ(packets.size(), 1u);
    auto ack = decodeInitCommandAck(packets[0].payload);
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->friendlyName, u"cam");

    ASSERT_TRUE(event->onBytes(encode(InitEventRequest{ack->connectionNumber})));
    EXPECT_EQ(eventOut.take().at(0).type, PacketType::InitEventAck);

    // Events of the command channel's operations come out on the event channel.
    ASSERT_TRUE(command.onBytes(concat({encode(OperationRequest{1, op::OpenSession, 1, {1}}),
                                        encode(OperationRequest{1, op::SetContentsTransferMode, 2, {1}})})));
    // Both operations arrive in one chunk, and each gets its own response. Switching the transfer
    // mode on yields one StoreAdded event, sent on the paired event stream rather than the command
    // stream.
    EXPECT_EQ(commandOut.take().size(), 2u);
    auto events = eventOut.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(decodeEvent(events[0].payload)->code, ev::StoreAdded);

    // Probes are answered on either channel.
    ASSERT_TRUE(event->onBytes(encodeProbeRequest()));
    EXPECT_EQ(eventOut.take().at(0).type, PacketType::ProbeResponse);
}

TEST_F(StreamFixture, DataOutPhaseReachesTheOperation) {
    PacketCollector out;
    PtpIpStream command(registry, out, u"cam", [] {});
    ASSERT_TRUE(command.onBytes(encode(InitCommandRequest{})));
    ASSERT_TRUE(command.onBytes(encode(OperationRequest{1, op::OpenSession, 1, {1}})));
    const std::vector<std::uint8_t> press{2, 0}, release{1, 0};
    // Builds one data-out operation as three packets in one chunk: the request with the Out data
    // phase, a StartData announcing the value's length, and an EndData carrying the value, all
    // under the same transaction id.
    auto control = [&](std::uint32_t tid, const std::vector<std::uint8_t>& value) {
        return concat({encode(OperationRequest{dataphase::Out, op::ControlDevice, tid, {ctrl::PowerOff, 1}}),
                       encode(StartData{tid, value.size()}), encodeEndData(tid, value)});
    };
    ASSERT_TRUE(command.onBytes(control(2, press)));
    EXPECT_FALSE(state.poweredOff());
    // onBytes returns false when the stream must close, here because the release after a press
    // switched the camera off.
    EXPECT_FALSE(command.onBytes(control(3, release))); // the camera switches off and closes
    EXPECT_TRUE(state.poweredOff());
}

TEST_F(StreamFixture, BrokenStreamsAreClosed) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases{
        {"operation before init", encode(OperationRequest{1, op::GetDeviceInfo, 1, {}})},
        {"event channel for an unknown connection", encode(InitEventRequest{77})},
        {"garbage length", {1, 0, 0, 0, 1, 0, 0, 0}},
        {"truncated init", {12, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
    };
    // Each case gets its own fresh stream, so one rejected input cannot affect the next, and every
    // case must make onBytes return false.
    for (const auto& c : cases) {
        PacketCollector out;
        PtpIpStream s(registry, out, u"cam", [] {});
        EXPECT_FALSE(s.onBytes(c.bytes)) << c.name;
    }
    PacketCollector out;
    PtpIpStream s(registry, out, u"cam", [] {});
    // After a valid init, a StartData with no operation waiting for data is refused as well.
    ASSERT_TRUE(s.onBytes(encode(InitCommandRequest{})));
    EXPECT_FALSE(s.onBytes(encode(StartData{9, 4}))) << "data phase without an operation";
}

TEST(FaultyWriter, DropsTheLinkAfterExactlyNBytes) {
    CountingWriter inner;
    Faults f;
    f.dropAfterBytes = 10;
    CameraState state(50, {});
    bool dropped = false;
    // The last two arguments are the drop callback and the peer-gone check; this test needs only
    // the first.
    FaultyWriter w(inner, f, state, [&] { dropped = true; }, nullptr);
    const std::vector<std::uint8_t> six(6, 0x55);
    // With dropAfterBytes at 10, the first 6 bytes pass. The second write gets 4 of its 6 bytes
    // through, reports failure and fires the drop callback. Every later write forwards nothing.
    EXPECT_TRUE(w.write(six));
    EXPECT_FALSE(w.write(six));
    EXPECT_TRUE(dropped);
    EXPECT_EQ(inner.bytesWritten, 10u);
    EXPECT_FALSE(w.write(six));
    EXPECT_EQ(inner.bytesWritten, 10u);
}

TEST(FaultyWriter, StallEndsWhenThePeerGoesAway) {
    CountingWriter inner;
    Faults f;
    f.stallAfterBytes = 4;
    CameraState state(50, {});
    std::atomic<bool> gone{false};
    // Here the peer-gone check is given instead of a drop callback.
    FaultyWriter w(inner, f, state, nullptr, [&] { return gone.load(); });
    // The peer may go away before or during the write. Either way the stalled write must end,
    // having passed only the 4 bytes allowed before the stall.
    std::thread peer([&] { gone = true; });
    const std::vector<std::uint8_t> six(6, 0x55);
    EXPECT_FALSE(w.write(six));
    peer.join();
    EXPECT_EQ(inner.bytesWritten, 4u);
}
