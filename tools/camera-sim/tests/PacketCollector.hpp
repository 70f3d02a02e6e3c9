/*
 * Lets tests read back what a responder or stream wrote. PacketCollector frames the written bytes
 * into PTP/IP packets, and collect folds the packets of one operation into an Exchange.
 */
#pragma once
// Test helper: a PacketWriter that cuts what it is given back into packets.

#include "plugins/ptp-ip/wire/PacketAssembler.hpp"
#include "plugins/ptp-ip/wire/PtpIpPackets.hpp"
#include "tools/camera-sim/PtpResponder.hpp"

#include <optional>
#include <vector>

namespace camsim::testing {

class PacketCollector : public PacketWriter {
public:
    // Counts every byte offered and returns the assembler's result for them.
    bool write(std::span<const std::uint8_t> bytes) override {
        bytesWritten += bytes.size();
        return assembler.feed(bytes);
    }
    // Drains the packets the assembler has completed, so each call returns only what arrived since
    // the previous take.
    std::vector<ptpip::RawPacket> take() {
        std::vector<ptpip::RawPacket> out;
        while (auto p = assembler.next()) out.push_back(std::move(*p));
        return out;
    }

    ptpip::PacketAssembler assembler;
    std::size_t bytesWritten = 0;
};

// The data phase and response of one operation, as a host sees them.
struct Exchange {
    std::vector<std::uint8_t> data;
    // Stays empty when no StartData was seen.
    std::optional<std::uint64_t> announcedLength;
    ptpip::OperationResponse response;
    bool complete = false;
};

// Concatenates the payloads of Data and EndData pieces in arrival order and keeps the length
// StartData announced, for comparison. The exchange is marked complete once the response arrives,
// and any other packet type is skipped.
inline Exchange collect(PacketCollector& c) {
    Exchange e;
    for (auto& p : c.take()) {
        switch (p.type) {
        case ptpip::PacketType::StartData:
            e.announcedLength = ptpip::decodeStartData(p.payload)->totalLength;
            break;
        case ptpip::PacketType::Data:
        case ptpip::PacketType::EndData: {
            auto piece = ptpip::decodeDataPiece(p.payload);
            e.data.insert(e.data.end(), piece->payload.begin(), piece->payload.end());
            break;
        }
        case ptpip::PacketType::OperationResponse:
            e.response = *ptpip::decodeOperationResponse(p.payload);
            e.complete = true;
            break;
        default:
            break;
        }
    }
    return e;
}

} // namespace camsim::testing
