// The command channel's framer: the same packets and payload bytes however
// the stream is split, payload handed on without gathering, and a broken
// stream or a refused data head stopping it for good.

#include "plugins/ptp-ip/CommandStreamFramer.hpp"

#include "camera-sdk/include/DZSDK/DzError.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace ptpip::plugin {
namespace {

namespace E = DZSDK::DzErrorCode;
using DzError = DZSDK::DzError;

// Records every callback. onDataHead answers refuseHeads, so a nonzero value makes the framer
// refuse the data.
struct Recorder final : CommandStreamFramer::Handler {
    std::vector<PacketType> packets;
    std::vector<std::uint32_t> dataHeads;
    std::vector<std::uint8_t> payload;
    std::size_t largestGather = 0;  // the longest payload piece handed on at once
    DzError refuseHeads = 0;

    DzError onPacket(const RawPacket& packet) override {
        packets.push_back(packet.type);
        return 0;
    }
    DzError onDataHead(std::uint32_t transactionId) override {
        dataHeads.push_back(transactionId);
        return refuseHeads;
    }
    void onDataBytes(std::span<const std::uint8_t> bytes) override {
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        largestGather = std::max(largestGather, bytes.size());
    }
};

std::vector<std::uint8_t> body(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(n);
    // Deterministic bytes seed, seed+7, seed+14 and so on, wrapping at 256, so different seeds
    // give bodies that differ.
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

// A GetPartialObject answer as a camera sends it, with a probe in between.
std::vector<std::uint8_t> answerStream(const std::vector<std::uint8_t>& first, const std::vector<std::uint8_t>& second) {
    std::vector<std::uint8_t> stream;
    // StartData announces the total of both pieces, 300 + 41 = 341 in the first test; both data
    // packets carry transaction 9.
    append(stream, encode(StartData{9, first.size() + second.size()}));
    append(stream, encodeData(9, first));
    // A probe between the two data packets checks that the framer keeps control packets apart from
    // payload.
    append(stream, encodeProbeRequest());
    append(stream, encodeEndData(9, second));
    append(stream, encode(OperationResponse{0x2001, 9, {static_cast<std::uint32_t>(first.size() + second.size())}}));
    return stream;
}

// Steps 1, 3, 8, 12 and 13 cut headers and transaction ids at every offset (8 bytes of header, 12
// with the transaction id), 64 cuts through payload, and the full size feeds everything at once.
TEST(CommandStreamFramer, SameResultForEverySplitOfTheStream) {
    const auto first = body(300, 1);
    const auto second = body(41, 99);
    const auto stream = answerStream(first, second);
    std::vector<std::uint8_t> expectedPayload = first;
    append(expectedPayload, second);
    for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{12}, std::size_t{13},
                             std::size_t{64}, stream.size()}) {
        SCOPED_TRACE("pieces of " + std::to_string(step));
        CommandStreamFramer framer;
        Recorder recorder;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            const std::size_t n = std::min(step, stream.size() - at);
            ASSERT_EQ(framer.feed(std::span(stream).subspan(at, n), recorder), 0);
        }
        EXPECT_EQ(recorder.packets, (std::vector<PacketType>{PacketType::StartData, PacketType::ProbeRequest,
                                                             PacketType::OperationResponse}));
        // Data and EndData report their transaction id through onDataHead, not onPacket, so 9
        // appears twice here and neither type appears in packets.
        EXPECT_EQ(recorder.dataHeads, (std::vector<std::uint32_t>{9, 9}));
        EXPECT_EQ(recorder.payload, expectedPayload);
        EXPECT_EQ(framer.payloadLeft(), 0u);
        // Each onDataBytes call gets at most what one feed supplied.
        EXPECT_LE(recorder.largestGather, step) << "payload is handed on as it arrives, never gathered";
    }
}

TEST(CommandStreamFramer, PayloadTakenPastTheFramerKeepsTheStreamInStep) {
    const auto payload = body(1000, 5);
    auto stream = encodeData(4, payload);
    append(stream, encode(OperationResponse{0x2001, 4, {}}));
    CommandStreamFramer framer;
    Recorder recorder;
    // The head and a little payload through the framer, then the reader takes
    // most of the payload itself, then the rest goes through the framer again.
    ASSERT_EQ(framer.feed(std::span(stream).first(20), recorder), 0);
    // The 20 bytes were the 8-byte header, the 4-byte transaction id and 8 payload bytes, so 1000
    // - 8 = 992 are still due.
    ASSERT_EQ(framer.payloadLeft(), 992u);
    // Tells the framer those 900 bytes were consumed outside it. Without this it would still
    // expect 992 payload bytes and read the OperationResponse as payload.
    framer.payloadTaken(900);
    // Resumes at offset 920, skipping exactly the bytes the reader took.
    ASSERT_EQ(framer.feed(std::span(stream).subspan(20 + 900), recorder), 0);
    // 8 bytes from the first feed plus the 92 after the skip; the 900 never reach the handler.
    EXPECT_EQ(recorder.payload.size(), 8u + 92u);
    EXPECT_EQ(recorder.packets, std::vector<PacketType>{PacketType::OperationResponse});
    EXPECT_EQ(framer.payloadLeft(), 0u);
}

TEST(CommandStreamFramer, EmptyDataPacketsAndHeaderOnlyPackets) {
    std::vector<std::uint8_t> stream;
    // An EndData with no payload still calls onDataHead once, and onDataBytes never.
    append(stream, encodeEndData(3, {}));
    append(stream, encodeProbeRequest());  // a header and nothing else
    CommandStreamFramer framer;
    Recorder recorder;
    ASSERT_EQ(framer.feed(stream, recorder), 0);
    EXPECT_EQ(recorder.dataHeads, std::vector<std::uint32_t>{3});
    EXPECT_TRUE(recorder.payload.empty());
    EXPECT_EQ(recorder.packets, std::vector<PacketType>{PacketType::ProbeRequest});
}

// A bare 8-byte header: little-endian length, then little-endian type, with no body.
std::vector<std::uint8_t> header(std::uint32_t length, PacketType type) {
    std::vector<std::uint8_t> bytes(8);
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(length >> (8 * i));
    for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(type) >> (8 * i));
    return bytes;
}

// Each case is rejected from its header alone: a length under 8, a Data packet under 12, an
// EndData of exactly 8, or more than kMaxPacketLength.
TEST(CommandStreamFramer, BrokenLengthsBreakTheStreamForGood) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"shorter than a header", header(7, PacketType::OperationResponse)},
        {"a data packet without its transaction id", header(11, PacketType::Data)},
        {"an end-data packet without its transaction id", header(8, PacketType::EndData)},
        {"longer than any packet", header(kMaxPacketLength + 1, PacketType::Data)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CommandStreamFramer framer;
        Recorder recorder;
        EXPECT_EQ(framer.feed(c.bytes, recorder), E::Connect_Disconnected);
        EXPECT_TRUE(framer.failed());
        // Nothing after it is read.
        EXPECT_EQ(framer.feed(encodeProbeRequest(), recorder), E::Connect_Disconnected);
        EXPECT_TRUE(recorder.packets.empty());
    }
}

TEST(CommandStreamFramer, RefusedDataHeadStopsBeforeAnyPayload) {
    CommandStreamFramer framer;
    Recorder recorder;
    recorder.refuseHeads = E::Connect_Disconnected;
    // Refusing at the head means none of the 64 payload bytes reaches onDataBytes, and the framer
    // stays failed.
    EXPECT_EQ(framer.feed(encodeData(8, body(64, 0)), recorder), E::Connect_Disconnected);
    EXPECT_TRUE(recorder.payload.empty());
    EXPECT_TRUE(framer.failed());
}

} // namespace
} // namespace ptpip::plugin
