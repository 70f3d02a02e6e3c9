#pragma once
// PTP/IP packets: the 8-byte header (u32 length including the header, u32
// type) and the payload of each packet type, with an encoder and a
// bounds-checked decoder per type.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace ptpip {

enum class PacketType : std::uint32_t {
    InitCommandRequest = 1,
    InitCommandAck = 2,
    InitEventRequest = 3,
    InitEventAck = 4,
    InitFail = 5,
    OperationRequest = 6,
    OperationResponse = 7,
    Event = 8,
    StartData = 9,
    Data = 10,
    Cancel = 11,
    EndData = 12,
    ProbeRequest = 13,
    ProbeResponse = 14,
};

inline constexpr std::size_t kHeaderSize = 8;
// Largest packet either side accepts. Data packets are sent in pieces well
// below this; anything larger is a broken or hostile peer.
inline constexpr std::uint32_t kMaxPacketLength = 64u * 1024 * 1024 + 64;
inline constexpr std::size_t kMaxOperationParams = 5;

// InitFail reasons.
namespace initfail {
inline constexpr std::uint32_t RejectedInitiator = 1;
inline constexpr std::uint32_t Busy = 2;
inline constexpr std::uint32_t Unspecified = 3;
} // namespace initfail

// Data phase of an operation request.
namespace dataphase {
inline constexpr std::uint32_t NoDataOrIn = 1;
inline constexpr std::uint32_t Out = 2;
} // namespace dataphase

using Guid = std::array<std::uint8_t, 16>;

struct InitCommandRequest {
    Guid guid{};
    std::u16string friendlyName;
    std::uint32_t protocolVersion = 0x00010000;
    bool operator==(const InitCommandRequest&) const = default;
};

struct InitCommandAck {
    std::uint32_t connectionNumber = 0;
    Guid guid{};
    std::u16string friendlyName;
    std::uint32_t protocolVersion = 0x00010000;
    bool operator==(const InitCommandAck&) const = default;
};

struct InitEventRequest {
    std::uint32_t connectionNumber = 0;
    bool operator==(const InitEventRequest&) const = default;
};

struct InitFail {
    std::uint32_t reason = initfail::Unspecified;
    bool operator==(const InitFail&) const = default;
};

struct OperationRequest {
    std::uint32_t dataPhase = dataphase::NoDataOrIn;
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;
    std::vector<std::uint32_t> params; // at most 5
    bool operator==(const OperationRequest&) const = default;
};

struct OperationResponse {
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;
    std::vector<std::uint32_t> params; // at most 5
    bool operator==(const OperationResponse&) const = default;
};

struct Event {
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;
    std::vector<std::uint32_t> params; // at most 3 on the wire we send
    bool operator==(const Event&) const = default;
};

struct StartData {
    std::uint32_t transactionId = 0;
    std::uint64_t totalLength = 0;
    bool operator==(const StartData&) const = default;
};

// Data and EndData: transaction id and a piece of the data phase.
struct DataPiece {
    std::uint32_t transactionId = 0;
    std::vector<std::uint8_t> payload;
    bool operator==(const DataPiece&) const = default;
};

struct Cancel {
    std::uint32_t transactionId = 0;
    bool operator==(const Cancel&) const = default;
};

// One received packet: its type and its payload (header stripped).
struct RawPacket {
    PacketType type{};
    std::vector<std::uint8_t> payload;
};

// Encoders: each answers the whole packet, header included.
std::vector<std::uint8_t> encode(const InitCommandRequest& p);
std::vector<std::uint8_t> encode(const InitCommandAck& p);
std::vector<std::uint8_t> encode(const InitEventRequest& p);
std::vector<std::uint8_t> encodeInitEventAck();
std::vector<std::uint8_t> encode(const InitFail& p);
std::vector<std::uint8_t> encode(const OperationRequest& p);
std::vector<std::uint8_t> encode(const OperationResponse& p);
std::vector<std::uint8_t> encode(const Event& p);
std::vector<std::uint8_t> encode(const StartData& p);
std::vector<std::uint8_t> encode(const Cancel& p);
std::vector<std::uint8_t> encodeData(std::uint32_t transactionId, std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> encodeEndData(std::uint32_t transactionId, std::span<const std::uint8_t> payload);
std::vector<std::uint8_t> encodeProbeRequest();
std::vector<std::uint8_t> encodeProbeResponse();

// The 12-byte head of a Data or EndData packet carrying payloadSize bytes, so
// that a large payload can be written from its own buffer without a copy.
std::array<std::uint8_t, 12> encodeDataHead(PacketType type, std::uint32_t transactionId, std::uint32_t payloadSize);

// Decoders of a payload (header already stripped). Each answers nothing when
// the payload is too short or otherwise malformed.
std::optional<InitCommandRequest> decodeInitCommandRequest(std::span<const std::uint8_t> payload);
std::optional<InitCommandAck> decodeInitCommandAck(std::span<const std::uint8_t> payload);
std::optional<InitEventRequest> decodeInitEventRequest(std::span<const std::uint8_t> payload);
std::optional<InitFail> decodeInitFail(std::span<const std::uint8_t> payload);
std::optional<OperationRequest> decodeOperationRequest(std::span<const std::uint8_t> payload);
std::optional<OperationResponse> decodeOperationResponse(std::span<const std::uint8_t> payload);
std::optional<Event> decodeEvent(std::span<const std::uint8_t> payload);
std::optional<StartData> decodeStartData(std::span<const std::uint8_t> payload);
// Data and EndData share a layout.
std::optional<DataPiece> decodeDataPiece(std::span<const std::uint8_t> payload);
std::optional<Cancel> decodeCancel(std::span<const std::uint8_t> payload);

const char* packetTypeName(PacketType type);

} // namespace ptpip
