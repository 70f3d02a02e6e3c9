/*
 * Encodes packets, cuts them out of a byte stream with PacketAssembler and decodes their payloads.
 * It checks exact sizes, that malformed payloads give nothing, that the assembler splits packets
 * correctly however the bytes arrive, and that it stops for good on an impossible length.
 */
#include "plugins/ptp-ip/wire/PacketAssembler.hpp"
#include "plugins/ptp-ip/wire/PtpIpPackets.hpp"

#include <gtest/gtest.h>

using namespace ptpip;

namespace {

// This feeds one encoded packet and expects exactly one packet out with nothing left over. On
// failure it returns an empty RawPacket so the calling test reports a mismatch instead of
// crashing.
RawPacket single(const std::vector<std::uint8_t>& bytes) {
    PacketAssembler a;
    EXPECT_TRUE(a.feed(bytes));
    auto p = a.next();
    EXPECT_TRUE(p.has_value());
    EXPECT_FALSE(a.next().has_value());
    return p.value_or(RawPacket{});
}

} // namespace

TEST(PtpIpPackets, InitCommandRoundTrip) {
    InitCommandRequest req;
    req.guid = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    req.friendlyName = u"pictavo";
    const auto bytes = encode(req);
    // The size is the 8-byte header, the 16-byte guid, seven name characters plus a terminator at
    // 2 bytes each, and the 4-byte version.
    EXPECT_EQ(bytes.size(), 8u + 16 + 8 * 2 + 4);
    const auto raw = single(bytes);
    ASSERT_EQ(raw.type, PacketType::InitCommandRequest);
    EXPECT_EQ(decodeInitCommandRequest(raw.payload), req);

    InitCommandAck ack{7, req.guid, u"VCE-7M4", 0x00010000};
    EXPECT_EQ(decodeInitCommandAck(single(encode(ack)).payload), ack);
}

TEST(PtpIpPackets, OperationRequestAndResponseRoundTrip) {
    OperationRequest req{dataphase::NoDataOrIn, 0x95C1, 42, {1, 2, 3, 4}};
    const auto bytes = encode(req);
    // The size is the header, the data phase (4), code (2), transaction id (4) and four 4-byte
    // parameters.
    EXPECT_EQ(bytes.size(), 8u + 4 + 2 + 4 + 16);
    EXPECT_EQ(decodeOperationRequest(single(bytes).payload), req);

    OperationResponse resp{0x2001, 42, {9}};
    EXPECT_EQ(decodeOperationResponse(single(encode(resp)).payload), resp);

    Event ev{0x4004, 0xFFFFFFFF, {0x00010001}};
    EXPECT_EQ(decodeEvent(single(encode(ev)).payload), ev);
}

TEST(PtpIpPackets, DataPhasePackets) {
    StartData start{5, 0x1'0000'0001ULL};
    EXPECT_EQ(decodeStartData(single(encode(start)).payload), start);

    const std::vector<std::uint8_t> body{1, 2, 3};
    const auto raw = single(encodeEndData(5, body));
    EXPECT_EQ(raw.type, PacketType::EndData);
    auto piece = decodeDataPiece(raw.payload);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->transactionId, 5u);
    EXPECT_EQ(piece->payload, body);

    auto head = encodeDataHead(PacketType::Data, 5, 1000);
    // The length is 1000 payload bytes plus the 12-byte head. head[4] is the low byte of the Data
    // type.
    EXPECT_EQ(head[0] | (head[1] << 8), 1012);
    EXPECT_EQ(head[4], 10);
}

TEST(PtpIpPackets, MalformedPayloadsAreRejected) {
    // At 5 bytes, this is shorter than the 10 fixed bytes of a request.
    const std::vector<std::uint8_t> shortOp{1, 0, 0, 0, 0x01};
    EXPECT_FALSE(decodeOperationRequest(shortOp));
    // After the fixed part, 24 bytes remain. Five parameters are read and 4 bytes are left, so the
    // request is refused.
    std::vector<std::uint8_t> sixParams(4 + 2 + 4 + 6 * 4, 0);
    EXPECT_FALSE(decodeOperationRequest(sixParams));
    // A 3-byte tail is too short for a parameter and is left unread.
    std::vector<std::uint8_t> ragged(4 + 2 + 4 + 3, 0);
    EXPECT_FALSE(decodeOperationRequest(ragged));
    EXPECT_FALSE(decodeInitCommandRequest(std::vector<std::uint8_t>(10, 0)));
    EXPECT_FALSE(decodeStartData(std::vector<std::uint8_t>(11, 0)));
    EXPECT_FALSE(decodeDataPiece(std::vector<std::uint8_t>(3, 0)));
}

TEST(PacketAssembler, CutsPacketsFedByteByByte) {
    auto a1 = encode(OperationRequest{1, 0x1001, 1, {}});
    auto a2 = encodeProbeRequest();
    std::vector<std::uint8_t> stream = a1;
    stream.insert(stream.end(), a2.begin(), a2.end());
    PacketAssembler a;
    int packets = 0;
    for (auto b : stream) {
        // Feeding one byte at a time exercises a packet split at every possible point, including
        // inside the length field.
        ASSERT_TRUE(a.feed(std::span<const std::uint8_t>(&b, 1)));
        while (auto p = a.next()) {
            ++packets;
            const auto expected = packets == 1 ? PacketType::OperationRequest : PacketType::ProbeRequest;
            EXPECT_EQ(p->type, expected);
        }
    }
    EXPECT_EQ(packets, 2);
    // Both packets were consumed completely, with no stray bytes held back.
    EXPECT_EQ(a.pendingBytes(), 0u);
}

TEST(PacketAssembler, BrokenLengthsFailForGood) {
    struct Case {
        const char* name;
        std::uint32_t length;
    };
    // The bad lengths are zero, 7 (shorter than the 8-byte header itself), and one byte over the
    // maximum.
    for (const Case c : {Case{"zero", 0}, Case{"below header", 7}, Case{"too large", kMaxPacketLength + 1}}) {
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(c.length), static_cast<std::uint8_t>(c.length >> 8),
                                        static_cast<std::uint8_t>(c.length >> 16), static_cast<std::uint8_t>(c.length >> 24),
                                        6, 0, 0, 0};
        PacketAssembler a;
        EXPECT_FALSE(a.feed(bytes)) << c.name;
        EXPECT_TRUE(a.failed()) << c.name;
        // Once failed, the assembler refuses even a well-formed packet and yields nothing.
        EXPECT_FALSE(a.feed(encodeProbeRequest())) << c.name;
        EXPECT_FALSE(a.next()) << c.name;
    }
}
