#pragma once

#include <cstddef>
#include <cstdint>

namespace DZSDK {

// The fixed 792-byte record that an adaptor plug-in fills for every camera
// it finds and that the core hands back to the plug-in's Connect.
// Little-endian; texts are NUL-terminated within their field.
struct CameraObjectInfo {
  static constexpr std::size_t kConnectionTypeNameSize = 32;
  static constexpr std::size_t kNameSize = 256;
  static constexpr std::size_t kModelSize = 256;
  static constexpr std::size_t kGuidSize = 37;
  static constexpr std::size_t kPairingNecessitySize = 30;
  static constexpr std::size_t kAdaptorNameSize = 128;
  static constexpr std::size_t kPortCount = 4;

  char connectionTypeName[kConnectionTypeNameSize];  // "IP", "USB"; empty: record ignored
  char name[kNameSize];
  char model[kModelSize];                            // compared with the model lists
  char guid[kGuidSize];
  char pairingNecessity[kPairingNecessitySize];      // "Necessary" when pairing is required
  std::uint8_t mediaServerSupport;
  std::int16_t usbPid;                               // 0 for network cameras
  std::uint8_t padding0[2];
  std::uint32_t idType;                              // 0 USB identifier text, 2 network identifier record
  std::uint32_t idSize;
  std::uint8_t* id;                                  // owned by whoever built the record
  std::uint8_t proxyVersionSeed;
  char adaptorName[kAdaptorNameSize];                // "dodIz_PTP_IP", "dodIz_PTP_USB"
  std::uint8_t padding1[3];
  std::uint32_t sshSupport;                          // 1 = SSH
  std::uint32_t destinationPorts[kPortCount];        // low 16 bits used; 0 keeps the default
  std::uint32_t wakeOnLanSupport;
  std::uint32_t reserved;
};

static_assert(sizeof(CameraObjectInfo) == 792);
static_assert(offsetof(CameraObjectInfo, connectionTypeName) == 0);
static_assert(offsetof(CameraObjectInfo, name) == 32);
static_assert(offsetof(CameraObjectInfo, model) == 288);
static_assert(offsetof(CameraObjectInfo, guid) == 544);
static_assert(offsetof(CameraObjectInfo, pairingNecessity) == 581);
static_assert(offsetof(CameraObjectInfo, mediaServerSupport) == 611);
static_assert(offsetof(CameraObjectInfo, usbPid) == 612);
static_assert(offsetof(CameraObjectInfo, idType) == 616);
static_assert(offsetof(CameraObjectInfo, idSize) == 620);
static_assert(offsetof(CameraObjectInfo, id) == 624);
static_assert(offsetof(CameraObjectInfo, proxyVersionSeed) == 632);
static_assert(offsetof(CameraObjectInfo, adaptorName) == 633);
static_assert(offsetof(CameraObjectInfo, sshSupport) == 764);
static_assert(offsetof(CameraObjectInfo, destinationPorts) == 768);
static_assert(offsetof(CameraObjectInfo, wakeOnLanSupport) == 784);
static_assert(offsetof(CameraObjectInfo, reserved) == 788);

}  // namespace DZSDK
