#pragma once
// Cuts the command channel's PTP/IP stream into packets, like PacketAssembler,
// except for the payload of Data and EndData packets: those bytes are handed
// on as they arrive instead of being gathered into a packet first. A content
// piece of many megabytes then never sits in a second buffer, and a reader
// that knows where the payload goes may put it there itself (payloadLeft,
// payloadTaken) so that it is copied once after decryption.
//
// A length below the header size (below the header and transaction id for a
// data packet) or above the maximum breaks the stream for good.

#include "camera-sdk/include/DZSDK/DzError.hpp"
#include "plugins/ptp-ip/wire/PtpIpPackets.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace ptpip::plugin {

class CommandStreamFramer {
public:
    using DzError = DZSDK::DzError;

    class Handler {
    public:
        virtual ~Handler() = default;
        // Every whole packet other than Data and EndData.
        virtual DzError onPacket(const RawPacket& packet) = 0;
        // The head of a Data or EndData packet: its transaction id.
        virtual DzError onDataHead(std::uint32_t transactionId) = 0;
        // Payload bytes of the current data packet, in order.
        virtual void onDataBytes(std::span<const std::uint8_t> bytes) = 0;
    };

    explicit CommandStreamFramer(std::uint32_t maxPacketLength = kMaxPacketLength)
        : maxPacketLength_(maxPacketLength) {}

    // Handles received bytes; the first failure (the framer's or a handler's)
    // is answered and the framer stays failed.
    DzError feed(std::span<const std::uint8_t> bytes, Handler& handler);

    // Payload bytes of the current data packet not yet seen. While non-zero
    // the next bytes of the stream are all payload.
    std::uint64_t payloadLeft() const { return payloadLeft_; }
    // The reader took n (<= payloadLeft) payload bytes past the framer.
    void payloadTaken(std::size_t n) { payloadLeft_ -= n; }

    bool failed() const { return failure_ != 0; }

private:
    DzError fail(DzError error) { return failure_ = error; }

    std::uint32_t maxPacketLength_;
    std::vector<std::uint8_t> pending_; // the packet (or data head) being gathered
    std::uint64_t payloadLeft_ = 0;
    DzError failure_ = 0;
};

} // namespace ptpip::plugin
