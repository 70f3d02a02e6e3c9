#pragma once
// Wraps the command channel of one link with the byte-count faults: after N
// bytes the link is dropped, or it stalls (stays open, sends nothing more)
// until the camera stops or powers off.

#include "tools/camera-sim/CameraState.hpp"
#include "tools/camera-sim/Faults.hpp"
#include "tools/camera-sim/PtpResponder.hpp"

#include <functional>
#include <optional>

namespace camsim {

class FaultyWriter : public PacketWriter {
public:
    // dropLink closes the whole link (both channels).
    // peerGone is asked while stalled, so a host that gives up frees the link.
    FaultyWriter(PacketWriter& inner, const Faults& faults, CameraState& state, std::function<void()> dropLink,
                 std::function<bool()> peerGone)
        : inner_(inner), state_(state), dropLink_(std::move(dropLink)), peerGone_(std::move(peerGone)),
          dropAfter_(faults.dropAfterBytes), stallAfter_(faults.stallAfterBytes) {}

    bool write(std::span<const std::uint8_t> bytes) override;

    std::uint64_t bytesWritten() const { return written_; }

private:
    PacketWriter& inner_;
    CameraState& state_;
    std::function<void()> dropLink_;
    std::function<bool()> peerGone_;
    std::optional<std::uint64_t> dropAfter_;
    std::optional<std::uint64_t> stallAfter_;
    std::uint64_t written_ = 0;
    bool broken_ = false;
};

} // namespace camsim
