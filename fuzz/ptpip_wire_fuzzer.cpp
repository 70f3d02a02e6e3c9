// Feeds arbitrary bytes to every PTP/IP packet and PTP dataset decoder.
#include "plugins/ptp-ip/wire/PacketAssembler.hpp"
#include "plugins/ptp-ip/wire/PtpDatasets.hpp"
#include "plugins/ptp-ip/wire/PtpIpPackets.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);

    ptpip::PacketAssembler assembler(1 << 16);
    // Feed in two pieces so that packets straddling a boundary are exercised.
    assembler.feed(bytes.first(size / 2));
    // With size 1 the first piece is empty and the second holds the byte; with size 0 both spans
    // are empty.
    assembler.feed(bytes.subspan(size / 2));
    // next yields packets while one is whole; bytes of an unfinished packet stay in the assembler
    // and go with it at return.
    while (auto packet = assembler.next()) {
        // Every payload goes to every packet decoder whatever its type, so each decoder also meets
        // payloads laid out for the others.
        const auto& p = packet->payload;
        (void)ptpip::decodeInitCommandRequest(p);
        (void)ptpip::decodeInitCommandAck(p);
        (void)ptpip::decodeInitEventRequest(p);
        (void)ptpip::decodeInitFail(p);
        (void)ptpip::decodeOperationRequest(p);
        (void)ptpip::decodeOperationResponse(p);
        (void)ptpip::decodeEvent(p);
        (void)ptpip::decodeStartData(p);
        (void)ptpip::decodeDataPiece(p);
        (void)ptpip::decodeCancel(p);
    }

    (void)ptpip::decodeDeviceInfo(bytes);
    (void)ptpip::decodeStorageInfo(bytes);
    (void)ptpip::decodeObjectInfo(bytes);
    (void)ptpip::decodeExtDeviceInfo(bytes);
    (void)ptpip::decodePropertyDataset(bytes);
    (void)ptpip::decodeObjectPropList(bytes);
    (void)ptpip::decodeU32Array(bytes);
    // The dataset decoders above read the whole raw input, with no PTP/IP framing in between.
    return 0;
}
