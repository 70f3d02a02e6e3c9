/*
 * Buffers stream bytes and splits them into packets. feed appends the bytes and calls cut. cut
 * walks complete headers from consumed_ onward, copies each payload into ready_ and advances
 * consumed_. next pops from ready_ in arrival order.
 */
#include "plugins/ptp-ip/wire/PacketAssembler.hpp"

#include "plugins/ptp-ip/wire/ByteReader.hpp"

namespace ptpip {

bool PacketAssembler::feed(std::span<const std::uint8_t> bytes) {
    if (failed_) return false;
    // Drop what earlier packets used before growing, so the buffer stays about
    // one packet large however long the stream runs.
    if (consumed_ > 0 && consumed_ == buffer_.size()) {
        buffer_.clear();
        consumed_ = 0;
    } else if (consumed_ > (1u << 20)) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_));
        consumed_ = 0;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    cut();
    return !failed_;
}

void PacketAssembler::cut() {
    while (!failed_ && buffer_.size() - consumed_ >= kHeaderSize) {
        ByteReader head(std::span<const std::uint8_t>(buffer_).subspan(consumed_, kHeaderSize));
        const std::uint32_t length = head.u32();
        const std::uint32_t type = head.u32();
        // The length counts the header too, so the payload is length minus kHeaderSize. A bad
        // length sets failed_, and no later feed clears it.
        if (length < kHeaderSize || length > maxPacketLength_) {
            failed_ = true;
            return;
        }
        // An incomplete packet stays in the buffer until a later feed completes it.
        if (buffer_.size() - consumed_ < length) return;
        RawPacket packet;
        packet.type = static_cast<PacketType>(type);
        auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(consumed_ + kHeaderSize);
        packet.payload.assign(first, first + static_cast<std::ptrdiff_t>(length - kHeaderSize));
        consumed_ += length;
        ready_.push_back(std::move(packet));
    }
}

std::optional<RawPacket> PacketAssembler::next() {
    if (ready_.empty()) return std::nullopt;
    RawPacket p = std::move(ready_.front());
    ready_.pop_front();
    return p;
}

} // namespace ptpip
