#pragma once
// Answers the operations of one PTP session of the simulated camera: the
// standard PTP operations an independent client uses, the MTP property calls of
// the card listing and the vendor operations of our plug-in (layouts in
// plugins/ptp-ip/wire/PtpCodes.hpp). Transport-agnostic: packets go out
// through a PacketWriter, events are queued for the event channel.

#include "plugins/ptp-ip/wire/PtpIpPackets.hpp"
#include "tools/camera-sim/BodyReadAhead.hpp"
#include "tools/camera-sim/CameraProfile.hpp"
#include "tools/camera-sim/CameraState.hpp"
#include "tools/camera-sim/Card.hpp"
#include "tools/camera-sim/Faults.hpp"

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace camsim {

class PacketWriter {
public:
    virtual ~PacketWriter() = default;
    // Sends bytes on the command channel; false when the link is gone.
    virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

class PtpResponder {
public:
    // Data packets of a data phase carry at most this much.
    static constexpr std::size_t kDataPieceSize = 1 << 20;

    PtpResponder(const Card& card, const CameraProfile& profile, CameraState& state, const Faults& faults);

    // Runs one operation (dataOut: what the host sent in its data phase) and
    // writes the data phase and response. False when the link broke.
    bool handle(const ptpip::OperationRequest& request, std::span<const std::uint8_t> dataOut, PacketWriter& out);

    // Events waiting for the event channel, oldest first.
    std::vector<ptpip::Event> takeEvents();

    bool contentsTransferMode() const { return contentsTransferMode_; }

private:
    struct Answer {
        std::uint16_t code = 0;
        std::vector<std::uint32_t> params;
    };

    Answer dispatch(const ptpip::OperationRequest& r, std::span<const std::uint8_t> dataOut, PacketWriter& out, bool& linkOk);

    bool sendData(std::uint32_t transaction, std::span<const std::uint8_t> data, PacketWriter& out);
    // Streams [offset, offset + length) of a file body as one data phase.
    bool sendBody(std::uint32_t transaction, const CardFile& file, std::uint64_t offset, std::uint64_t length,
                  PacketWriter& out);

    std::vector<std::uint8_t> deviceInfo() const;
    std::vector<std::uint8_t> extDeviceInfo() const;
    std::vector<std::uint8_t> properties() const;
    std::vector<std::uint8_t> objectInfo(std::uint32_t handle) const;
    std::vector<std::uint32_t> objectHandles(std::uint32_t format, std::uint32_t parent, bool& parentValid) const;
    std::vector<std::uint8_t> folderPropList(std::uint32_t handle, std::uint32_t format, std::uint32_t property,
                                             std::uint16_t& code) const;
    std::vector<std::uint8_t> propValue(std::uint32_t handle, std::uint32_t property, std::uint16_t& code) const;
    std::vector<std::uint8_t> maybeMalformed(MalformedDataset kind, std::vector<std::uint8_t> data) const;
    void queue(std::uint16_t code, std::vector<std::uint32_t> params);

    const Card& card_;
    const CameraProfile& profile_;
    CameraState& state_;
    const Faults& faults_;
    bool sessionOpen_ = false;
    bool contentsTransferMode_ = false;
    bool powerButtonPressed_ = false;
    std::deque<ptpip::Event> events_;
    // The data packet being sent, and the next one being read meanwhile.
    std::vector<std::uint8_t> sending_;
    BodyReadAhead readAhead_;
};

} // namespace camsim
