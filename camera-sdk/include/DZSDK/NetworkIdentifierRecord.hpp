#pragma once

#include <cstddef>
#include <cstdint>

namespace DZSDK {

// Identifier of a network camera (identifier type 2), carried in a camera
// descriptor and in CameraObjectInfo::id. The core builds 696-byte records;
// a plug-in's records must be laid out alike at least up to the MAC address
// (kMinAddressSize bytes).
struct NetworkIdentifierRecord {
  static constexpr std::uint32_t kIdType = 2;
  static constexpr std::uint32_t kMinAddressSize = 526;
  static constexpr std::size_t kNameSize = 256;
  static constexpr std::size_t kGuidSize = 37;

  std::uint32_t recordSize;       // 696
  std::uint32_t ipv4;             // first octet in the lowest byte
  char name[kNameSize];
  char model[kNameSize];
  std::uint8_t mac[6];
  char guid[kGuidSize];           // "xxxxxxxx-xxxx-00nn-0000-000000000000"
  char pairingNecessity[30];      // "Necessary"
  char version[8];                // "1.00"
  char mediaServer[16];           // "Disable" / "Enable"
  char text[16];                  // "00000000"
  std::uint8_t zero[47];
  std::uint32_t reserved0;
  std::uint32_t sshSupport;
  std::uint32_t wakeOnLanSupport;
  std::uint32_t reserved1;
};

static_assert(sizeof(NetworkIdentifierRecord) == 696);
static_assert(offsetof(NetworkIdentifierRecord, recordSize) == 0);
static_assert(offsetof(NetworkIdentifierRecord, ipv4) == 4);
static_assert(offsetof(NetworkIdentifierRecord, name) == 8);
static_assert(offsetof(NetworkIdentifierRecord, model) == 264);
static_assert(offsetof(NetworkIdentifierRecord, mac) == 520);
static_assert(offsetof(NetworkIdentifierRecord, guid) == 526);
static_assert(offsetof(NetworkIdentifierRecord, pairingNecessity) == 563);
static_assert(offsetof(NetworkIdentifierRecord, version) == 593);
static_assert(offsetof(NetworkIdentifierRecord, mediaServer) == 601);
static_assert(offsetof(NetworkIdentifierRecord, text) == 617);
static_assert(offsetof(NetworkIdentifierRecord, zero) == 633);
static_assert(offsetof(NetworkIdentifierRecord, reserved0) == 680);
static_assert(offsetof(NetworkIdentifierRecord, sshSupport) == 684);
static_assert(offsetof(NetworkIdentifierRecord, wakeOnLanSupport) == 688);
static_assert(offsetof(NetworkIdentifierRecord, reserved1) == 692);

}  // namespace DZSDK
