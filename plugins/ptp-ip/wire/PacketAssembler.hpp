#pragma once
// Cuts a PTP/IP byte stream into packets. Bytes arrive in any pieces; each
// complete packet is handed out once. A length below the header size or above
// kMaxPacketLength puts the assembler into the failed state for good: the
// stream can no longer be framed, and the link must be dropped.

#include "plugins/ptp-ip/wire/PtpIpPackets.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace ptpip {

class PacketAssembler {
public:
    explicit PacketAssembler(std::uint32_t maxPacketLength = kMaxPacketLength)
        : maxPacketLength_(maxPacketLength) {}

    // Adds received bytes; answers false once the stream is broken.
    bool feed(std::span<const std::uint8_t> bytes);
    // The next complete packet, if any.
    std::optional<RawPacket> next();

    bool failed() const { return failed_; }
    // Bytes held that do not yet form a packet.
    std::size_t pendingBytes() const { return buffer_.size() - consumed_; }

private:
    void cut();

    std::uint32_t maxPacketLength_;
    std::vector<std::uint8_t> buffer_;
    std::size_t consumed_ = 0;
    std::deque<RawPacket> ready_;
    bool failed_ = false;
};

} // namespace ptpip
