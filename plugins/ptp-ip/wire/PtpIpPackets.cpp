/*
 * Turns each PTP/IP packet struct into its wire bytes and parses payloads back into structs. The
 * struct encoders and the empty InitEventAck and probe packets go through begin, which writes a
 * zero length and then the type, and finish, which writes the real total over that zero once the
 * body is in place, so the length always counts the 8-byte header. Data and EndData instead take a
 * 12-byte head from encodeDataHead and append the payload after it. Decoders get the payload with
 * the header already stripped and read fields in wire order through a ByteReader. A short read
 * leaves that reader failed for good, so a single ok() check after several reads covers all of
 * them.
 */
#include "plugins/ptp-ip/wire/PtpIpPackets.hpp"

#include "plugins/ptp-ip/wire/ByteReader.hpp"
#include "plugins/ptp-ip/wire/ByteWriter.hpp"

namespace ptpip {
namespace {

// Starts a packet: room for the length, then the type.
ByteWriter begin(PacketType type) {
    // The zero is a placeholder that finish overwrites. Without it, offset 0 would hold the type
    // and the patch would destroy it.
    ByteWriter w;
    w.u32(0);
    w.u32(static_cast<std::uint32_t>(type));
    return w;
}

std::vector<std::uint8_t> finish(ByteWriter&& w) {
    // The length is taken after the whole body is written. For example, an InitEventRequest is 8
    // header bytes plus a 4-byte connection number, so 12 is written at offset 0.
    w.patchU32(0, static_cast<std::uint32_t>(w.size()));
    return std::move(w).take();
}

// This reads whole 32-bit parameters while at least 4 bytes remain, and stops at max. Leftover
// bytes (a ragged tail of 1 to 3 bytes, or parameters beyond max) stay unread on purpose, so the
// caller's atEnd check rejects them.
std::vector<std::uint32_t> readParams(ByteReader& r, std::size_t max) {
    std::vector<std::uint32_t> params;
    while (r.remaining() >= 4 && params.size() < max) params.push_back(r.u32());
    return params;
}

} // namespace

std::vector<std::uint8_t> encode(const InitCommandRequest& p) {
    auto w = begin(PacketType::InitCommandRequest);
    w.bytes(p.guid);
    // The name is written as UTF-16 followed by a terminator unit. A 7-character name therefore
    // takes 16 bytes, as the round-trip test counts.
    w.utf16z(p.friendlyName);
    w.u32(p.protocolVersion);
    return finish(std::move(w));
}

std::vector<std::uint8_t> encode(const InitCommandAck& p) {
    auto w = begin(PacketType::InitCommandAck);
    w.u32(p.connectionNumber);
    w.bytes(p.guid);
    w.utf16z(p.friendlyName);
    w.u32(p.protocolVersion);
    return finish(std::move(w));
}

std::vector<std::uint8_t> encode(const InitEventRequest& p) {
    auto w = begin(PacketType::InitEventRequest);
    w.u32(p.connectionNumber);
    return finish(std::move(w));
}

std::vector<std::uint8_t> encodeInitEventAck() { return finish(begin(PacketType::InitEventAck)); }

std::vector<std::uint8_t> encode(const InitFail& p) {
    auto w = begin(PacketType::InitFail);
    w.u32(p.reason);
    return finish(std::move(w));
}

std::vector<std::uint8_t> encode(const OperationRequest& p) {
    auto w = begin(PacketType::OperationRequest);
    w.u32(p.dataPhase);
    w.u16(p.code);
    w.u32(p.transactionId);
    // Parameters past kMaxOperationParams are dropped instead of sent. This keeps every encoded
    // request within what decodeOperationRequest accepts.
    for (std::size_t i = 0; i < p.params.size() && i < kMaxOperationParams; ++i) w.u32(p.params[i]);
    return finish(std::move(w));
}

std::vector<std::uint8_t> encode(const OperationResponse& p) {
    auto w = begin(PacketType::OperationResponse);
    w.u16(p.code);
    w.u32(p.transactionId);
    for (std::size_t i = 0; i < p.params.size() && i < kMaxOperationParams; ++i) w.u32(p.params[i]);
    return finish(std::move(w));
}

std::vector<std::uint8_t> encode(const Event& p) {
    auto w = begin(PacketType::Event);
    w.u16(p.code);
    w.u32(p.transactionId);
    // At most three parameters go out in an Event, even though decodeEvent accepts up to five.
    for (std::size_t i = 0; i < p.params.size() && i < 3; ++i) w.u32(p.params[i]);
    return finish(std::move(w));
}

std::vector<std::uint8_t> encode(const StartData& p) {
    auto w = begin(PacketType::StartData);
    w.u32(p.transactionId);
    w.u64(p.totalLength);
    return finish(std::move(w));
}

std::vector<std::uint8_t> encode(const Cancel& p) {
    auto w = begin(PacketType::Cancel);
    w.u32(p.transactionId);
    return finish(std::move(w));
}

std::vector<std::uint8_t> encodeData(std::uint32_t transactionId, std::span<const std::uint8_t> payload) {
    // The payload is copied after the head into one buffer. Callers that want to avoid that copy
    // use encodeDataHead directly.
    auto head = encodeDataHead(PacketType::Data, transactionId, static_cast<std::uint32_t>(payload.size()));
    std::vector<std::uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> encodeEndData(std::uint32_t transactionId, std::span<const std::uint8_t> payload) {
    auto head = encodeDataHead(PacketType::EndData, transactionId, static_cast<std::uint32_t>(payload.size()));
    std::vector<std::uint8_t> out(head.begin(), head.end());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<std::uint8_t> encodeProbeRequest() { return finish(begin(PacketType::ProbeRequest)); }
std::vector<std::uint8_t> encodeProbeResponse() { return finish(begin(PacketType::ProbeResponse)); }

std::array<std::uint8_t, 12> encodeDataHead(PacketType type, std::uint32_t transactionId, std::uint32_t payloadSize) {
    ByteWriter w;
    // The 12 is the 8-byte header plus the 4-byte transaction id. A 1000-byte payload gets a
    // length of 1012 even though the payload itself is not written here.
    w.u32(payloadSize + 12);
    w.u32(static_cast<std::uint32_t>(type));
    w.u32(transactionId);
    std::array<std::uint8_t, 12> out{};
    // ByteWriter returns a growable buffer, so its exactly 12 bytes are copied into the fixed
    // array the signature promises.
    for (std::size_t i = 0; i < 12; ++i) out[i] = w.data()[i];
    return out;
}

std::optional<InitCommandRequest> decodeInitCommandRequest(std::span<const std::uint8_t> payload) {
    ByteReader r(payload);
    InitCommandRequest p;
    auto guid = r.bytes(16);
    // This is checked before the copy, so the fixed 16-byte guid is filled only once the reader
    // confirms all 16 bytes were present.
    if (!r.ok()) return std::nullopt;
    std::copy(guid.begin(), guid.end(), p.guid.begin());
    p.friendlyName = r.utf16z();
    p.protocolVersion = r.u32();
    // One check covers both the name and the version. A missing terminator or a short version
    // leaves the reader failed.
    if (!r.ok()) return std::nullopt;
    return p;
}

std::optional<InitCommandAck> decodeInitCommandAck(std::span<const std::uint8_t> payload) {
    ByteReader r(payload);
    InitCommandAck p;
    p.connectionNumber = r.u32();
    auto guid = r.bytes(16);
    if (!r.ok()) return std::nullopt;
    std::copy(guid.begin(), guid.end(), p.guid.begin());
    p.friendlyName = r.utf16z();
    p.protocolVersion = r.u32();
    if (!r.ok()) return std::nullopt;
    return p;
}

std::optional<InitEventRequest> decodeInitEventRequest(std::span<const std::uint8_t> payload) {
    ByteReader r(payload);
    // The read happens inside the initializer. It is judged only afterwards through ok(), since a
    // failed read returns zero.
    InitEventRequest p{r.u32()};
    if (!r.ok()) return std::nullopt;
    return p;
}

std::optional<InitFail> decodeInitFail(std::span<const std::uint8_t> payload) {
    ByteReader r(payload);
    InitFail p{r.u32()};
    if (!r.ok()) return std::nullopt;
    return p;
}

std::optional<OperationRequest> decodeOperationRequest(std::span<const std::uint8_t> payload) {
    ByteReader r(payload);
    OperationRequest p;
    p.dataPhase = r.u32();
    p.code = r.u16();
    p.transactionId = r.u32();
    // These three fixed fields take 10 bytes. A payload shorter than that fails here before any
    // parameter is read.
    if (!r.ok()) return std::nullopt;
    p.params = readParams(r, kMaxOperationParams);
    // Six parameters in a 34-byte payload show how this works. After the 10 fixed bytes,
    // readParams takes five (20 bytes) and leaves 4, so atEnd is false and the request is refused.
    if (!r.atEnd()) return std::nullopt; // trailing bytes or more than five parameters
    return p;
}

std::optional<OperationResponse> decodeOperationResponse(std::span<const std::uint8_t> payload) {
    ByteReader r(payload);
    OperationResponse p;
    p.code = r.u16();
    p.transactionId = r.u32();
    if (!r.ok()) return std::nullopt;
    p.params = readParams(r, kMaxOperationParams);
    if (!r.atEnd()) return std::nullopt;
    return p;
}

std::optional<Event> decodeEvent(std::span<const std::uint8_t> payload) {
    ByteReader r(payload);
    Event p;
    p.code = r.u16();
    p.transactionId = r.u32();
    if (!r.ok()) return std::nullopt;
    p.params = readParams(r, kMaxOperationParams);
    if (!r.atEnd()) return std::nullopt;
    return p;
}

std::optional<StartData> decodeStartData(std::span<const std::uint8_t> payload) {
    ByteReader r(payload);
    StartData p;
    p.transactionId = r.u32();
    p.totalLength = r.u64();
    // The transaction id plus the 64-bit total length need 12 bytes, so an 11-byte payload is
    // refused.
    if (!r.ok()) return std::nullopt;
    return p;
}

std::optional<DataPiece> decodeDataPiece(std::span<const std::uint8_t> payload) {
    ByteReader r(payload);
    DataPiece p;
    p.transactionId = r.u32();
    if (!r.ok()) return std::nullopt;
    // Everything after the transaction id is the data piece, and it may be empty. Only a payload
    // under 4 bytes is refused.
    auto rest = r.rest();
    p.payload.assign(rest.begin(), rest.end());
    return p;
}

std::optional<Cancel> decodeCancel(std::span<const std::uint8_t> payload) {
    ByteReader r(payload);
    Cancel p{r.u32()};
    if (!r.ok()) return std::nullopt;
    return p;
}

const char* packetTypeName(PacketType type) {
    switch (type) {
    case PacketType::InitCommandRequest: return "InitCommandRequest";
    case PacketType::InitCommandAck: return "InitCommandAck";
    case PacketType::InitEventRequest: return "InitEventRequest";
    case PacketType::InitEventAck: return "InitEventAck";
    case PacketType::InitFail: return "InitFail";
    case PacketType::OperationRequest: return "OperationRequest";
    case PacketType::OperationResponse: return "OperationResponse";
    case PacketType::Event: return "Event";
    case PacketType::StartData: return "StartData";
    case PacketType::Data: return "Data";
    case PacketType::Cancel: return "Cancel";
    case PacketType::EndData: return "EndData";
    case PacketType::ProbeRequest: return "ProbeRequest";
    case PacketType::ProbeResponse: return "ProbeResponse";
    }
    // This is reached for any numeric value outside the enumerators, such as a type of 15 read off
    // the wire.
    return "Unknown";
}

} // namespace ptpip
