/*
 * Bytes are gathered in pending_ until a header is whole, then until either the whole packet or,
 * for Data and EndData, the header and transaction id are. Whole packets go to onPacket and data
 * heads to onDataHead; after a data head, payloadLeft_ counts the payload, which then passes
 * straight to onDataBytes in pieces as it arrives, or is taken past the framer by the reader. A
 * bad length or handler error is kept in failure_ and returned by every later call.
 */
#include "plugins/ptp-ip/CommandStreamFramer.hpp"

#include <algorithm>

namespace ptpip::plugin {

namespace {

constexpr std::size_t kDataHeadSize = kHeaderSize + 4; // header and transaction id

// Little-endian: the bytes 01 00 00 00 read as 1.
std::uint32_t readU32(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) | (std::uint32_t{bytes[2]} << 16) |
           (std::uint32_t{bytes[3]} << 24);
}

bool isDataPacket(std::uint32_t type) {
    return type == static_cast<std::uint32_t>(PacketType::Data) || type == static_cast<std::uint32_t>(PacketType::EndData);
}

} // namespace

CommandStreamFramer::DzError CommandStreamFramer::feed(std::span<const std::uint8_t> bytes, Handler& handler) {
    if (failure_ != 0)
        return failure_;
    while (!bytes.empty()) {
        if (payloadLeft_ > 0) {
            // Payload is handed on without copying and may arrive split over many calls; the
            // packet ends when payloadLeft_ reaches zero.
            const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(payloadLeft_, bytes.size()));
            handler.onDataBytes(bytes.first(n));
            payloadLeft_ -= n;
            bytes = bytes.subspan(n);
            continue;
        }
        // Gather the header first, then as much as this packet needs.
        std::size_t wanted = kHeaderSize;
        std::uint32_t length = 0;
        std::uint32_t type = 0;
        if (pending_.size() >= kHeaderSize) {
            length = readU32(pending_.data());
            type = readU32(pending_.data() + 4);
            // Once the header is in, a data packet needs only its transaction id beyond it; any
            // other packet needs its full length.
            wanted = isDataPacket(type) ? kDataHeadSize : length;
        }
        const std::size_t take = std::min(wanted - pending_.size(), bytes.size());
        pending_.insert(pending_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
        bytes = bytes.subspan(take);
        if (pending_.size() < wanted)
            continue;
        if (wanted == kHeaderSize) {
            // The header is complete: check the length before trusting it.
            length = readU32(pending_.data());
            type = readU32(pending_.data() + 4);
            const std::size_t least = isDataPacket(type) ? kDataHeadSize : kHeaderSize;
            // A non-data length of 4, or any length above maxPacketLength_, fails the stream.
            if (length < least || length > maxPacketLength_)
                return fail(DZSDK::DzErrorCode::Connect_Disconnected);
            // A packet of exactly the header size carries no payload and is complete now, so it
            // goes on to onPacket.
            if (length > kHeaderSize || isDataPacket(type))
                continue; // gather the rest of the packet or the data head
        }
        if (isDataPacket(type)) {
            const DzError rc = handler.onDataHead(readU32(pending_.data() + kHeaderSize));
            if (rc != 0)
                return fail(rc);
            // length was checked to be at least kDataHeadSize, so this cannot wrap; a data packet
            // with no payload leaves it at zero.
            payloadLeft_ = length - kDataHeadSize;
        } else {
            RawPacket packet;
            packet.type = static_cast<PacketType>(type);
            packet.payload.assign(pending_.begin() + kHeaderSize, pending_.end());
            const DzError rc = handler.onPacket(packet);
            if (rc != 0)
                return fail(rc);
        }
        // Cleared so the next bytes start a new header.
        pending_.clear();
    }
    return 0;
}

} // namespace ptpip::plugin
