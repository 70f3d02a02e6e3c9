#pragma once

#include <cstddef>
#include <cstdint>

namespace DZSDK {

// Prepared by the session for every plug-in Connect call and read back
// afterwards (152 bytes).
struct ConnectionInfo {
  static constexpr std::size_t kHostNameUnits = 40;
  static constexpr std::size_t kMaxHostNameLength = 39;
  static constexpr std::size_t kCameraGuidSize = 37;

  const char* appGuid;                       // core: NUL-terminated application GUID
  std::uint16_t hostName[kHostNameUnits];    // core: UTF-16 pairing name
  std::uint16_t hostNameLength;              // core: units, at most 39
  char cameraGuid[kCameraGuidSize];          // plug-in: when the camera asks for pairing
  std::uint8_t padding0;
  std::uint32_t rejectReason;                // plug-in: 1..3 when the camera refused pairing
  std::uint32_t accepted;                    // plug-in: non-zero when the camera accepted us
  std::int32_t tcpWindowSize;                // core: preference, 0 when absent
  std::uint8_t padding1[4];
  std::uint32_t firstConnect;                // core: 1 without a protocol object yet, 0 on reconnection
  std::uint32_t error;                       // plug-in: result code of a failed connect
};

static_assert(sizeof(ConnectionInfo) == 152);
static_assert(offsetof(ConnectionInfo, appGuid) == 0);
static_assert(offsetof(ConnectionInfo, hostName) == 8);
static_assert(offsetof(ConnectionInfo, hostNameLength) == 88);
static_assert(offsetof(ConnectionInfo, cameraGuid) == 90);
static_assert(offsetof(ConnectionInfo, rejectReason) == 128);
static_assert(offsetof(ConnectionInfo, accepted) == 132);
static_assert(offsetof(ConnectionInfo, tcpWindowSize) == 136);
static_assert(offsetof(ConnectionInfo, firstConnect) == 144);
static_assert(offsetof(ConnectionInfo, error) == 148);

}  // namespace DZSDK
