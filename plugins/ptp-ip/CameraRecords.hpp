#pragma once
// The records exchanged with the core: the 792-byte camera record with its
// network identifier for every camera the search found, and what a connect
// reads back out of a record and the connection request.

#include "camera-sdk/include/DZSDK/CameraObjectInfo.hpp"
#include "camera-sdk/include/DZSDK/ConnectionInfo.hpp"
#include "camera-sdk/include/DZSDK/NetworkIdentifierRecord.hpp"
#include "plugins/ptp-ip/SsdpCameraFinder.hpp"
#include "plugins/ptp-ip/wire/PtpIpPackets.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace ptpip::plugin {

inline constexpr char kConnectionTypeName[] = "IP";
inline constexpr char kAdaptorName[] = "dodIz_PTP_IP";
inline constexpr std::uint16_t kDefaultSshPort = 22;

// Fills a zeroed record for a found camera; its identifier is a new
// 696-byte network identifier record that releaseRecord frees.
void fillRecord(DZSDK::CameraObjectInfo& record, const FoundCamera& camera);
void releaseRecord(DZSDK::CameraObjectInfo& record);

std::string ipv4Text(std::uint32_t ipv4);

struct RecordEndpoint {
    std::string host;
    std::uint16_t sshPort = kDefaultSshPort;
    std::uint16_t ptpPort = 15740;
    std::string cameraGuid; // the identifier's GUID text, may be empty
};
// The camera's address and ports from a record; none when the record is not
// a network camera record the plug-in can serve.
std::optional<RecordEndpoint> endpointOf(const DZSDK::CameraObjectInfo& record);

// The 16-byte PTP/IP initiator GUID from the application GUID text (hex
// digits, dashes ignored); none when it does not hold 32 hex digits.
std::optional<Guid> initiatorGuid(const char* applicationGuid);
// The computer's name for the camera: the request's host name, else the
// system host name.
std::u16string initiatorName(const DZSDK::ConnectionInfo* info);

} // namespace ptpip::plugin
