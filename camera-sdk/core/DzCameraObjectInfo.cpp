/*
 * Implements the camera descriptor. It copies a camera's names, identifier bytes and flags into
 * owned strings and vectors from a plug-in record, another descriptor or loose values, and can
 * write them back into a record. The identifier bytes are read as a NetworkIdentifierRecord when
 * the camera is not USB and the bytes are long enough. Every constructor ends with parseIPAddress
 * and parseMACAddress, which cache the address texts the getters return. Destination ports start
 * from the class defaults and take the non-zero ports a source supplies.
 */
#include "camera-sdk/core/DzCameraObjectInfo.hpp"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "camera-sdk/core/LjSDKPreferenceManager.hpp"
#include "camera-sdk/include/DZSDK/NetworkIdentifierRecord.hpp"

namespace DZSDK {

namespace {

// Offsets of fields in the network identifier layout, used to read an address or flag straight out
// of the raw id_ bytes.
constexpr std::size_t kIpOffset = offsetof(NetworkIdentifierRecord, ipv4);
constexpr std::size_t kMacOffset = offsetof(NetworkIdentifierRecord, mac);
constexpr std::size_t kGuidOffset = offsetof(NetworkIdentifierRecord, guid);
constexpr std::size_t kMediaServerOffset = offsetof(NetworkIdentifierRecord, mediaServer);
constexpr std::size_t kWakeOnLanOffset = offsetof(NetworkIdentifierRecord, wakeOnLanSupport);

// A text field of a record: NUL-terminated within its size, or cut there.
std::string fieldText(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// Turns a null C string into an empty string, so callers may pass null texts.
std::string text(const char* value) { return value ? value : ""; }

// The text at offset of bytes, bounded by the bytes and by size.
std::string textAt(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t size) {
  // An offset at or past the end gives empty text; otherwise the field is cut at the end of the
  // bytes as well as at its size.
  if (bytes.size() <= offset) return {};
  const std::size_t available = std::min(size, bytes.size() - offset);
  return fieldText(reinterpret_cast<const char*>(bytes.data() + offset), available);
}

// A value not wholly inside the bytes reads as 0; memcpy reads it in host byte order, whatever the
// alignment.
std::uint32_t u32At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  std::uint32_t value = 0;
  if (bytes.size() >= offset + sizeof(value)) std::memcpy(&value, bytes.data() + offset, sizeof(value));
  return value;
}

}  // namespace

DzCameraObjectInfo::DzCameraObjectInfo() = default;

// Each text is cut at its first NUL or at its field size, whichever comes first, so an
// unterminated field cannot run into the next one.
DzCameraObjectInfo::DzCameraObjectInfo(const CameraObjectInfo& record, std::uint32_t connectionStatus)
    : name_(fieldText(record.name, sizeof(record.name))),
      model_(fieldText(record.model, sizeof(record.model))),
      usbPid_(record.usbPid),
      idType_(record.idType),
      connectionStatus_(connectionStatus),
      sshSupport_(record.sshSupport),
      connectionTypeName_(fieldText(record.connectionTypeName, sizeof(record.connectionTypeName))),
      adaptorName_(fieldText(record.adaptorName, sizeof(record.adaptorName))),
      guid_(fieldText(record.guid, sizeof(record.guid))),
      pairingNecessity_(fieldText(record.pairingNecessity, sizeof(record.pairingNecessity))),
      mediaServerSupport_(record.mediaServerSupport),
      wakeOnLanSupport_(record.wakeOnLanSupport) {
  // The id is copied only when both pointer and size are set; the record's buffer is not kept.
  if (record.id && record.idSize) id_.assign(record.id, record.id + record.idSize);
  // Record ports are narrowed to 16 bits, and a port of 0 leaves the class default in that slot.
  for (std::size_t i = 0; i < ports_.size(); ++i) {
    const auto port = static_cast<std::uint16_t>(record.destinationPorts[i]);
    if (port) ports_[i] = port;
  }
  // Address texts are derived last because they need both id_ and usbPid_ in place.
  parseIPAddress();
  parseMACAddress();
}

// The base is default-constructed, and the cached address texts are rebuilt rather than copied.
DzCameraObjectInfo::DzCameraObjectInfo(const DzCameraObjectInfo& other)
    : IDzCameraObjectInfo(),
      name_(other.name_),
      model_(other.model_),
      usbPid_(other.usbPid_),
      id_(other.id_),
      idType_(other.idType_),
      connectionStatus_(other.connectionStatus_),
      sshSupport_(other.sshSupport_),
      connectionTypeName_(other.connectionTypeName_),
      adaptorName_(other.adaptorName_),
      guid_(other.guid_),
      pairingNecessity_(other.pairingNecessity_),
      mediaServerSupport_(other.mediaServerSupport_),
      wakeOnLanSupport_(other.wakeOnLanSupport_) {
  // Ports go through the getter and only non-zero ones are taken, so a slot other set to 0 holds
  // the default again in the copy.
  for (std::uint32_t i = 0; i < ports_.size(); ++i) {
    if (const std::uint16_t port = other.GetDestinationPortNumber(i)) ports_[i] = port;
  }
  parseIPAddress();
  parseMACAddress();
}

// usbPid is narrowed from the interface's 32 bits to 16; null texts from other become empty
// strings.
DzCameraObjectInfo::DzCameraObjectInfo(const IDzCameraObjectInfo& other)
    : name_(text(other.GetName())),
      model_(text(other.GetModel())),
      usbPid_(static_cast<std::int16_t>(other.GetUsbPid())),
      idType_(other.GetIdType()),
      connectionStatus_(other.GetConnectionStatus()),
      sshSupport_(other.GetSSHsupport()),
      connectionTypeName_(text(other.GetConnectionTypeName())),
      adaptorName_(text(other.GetAdaptorName())),
      guid_(text(other.GetGuid())),
      pairingNecessity_(text(other.GetPairingNecessity())),
      mediaServerSupport_(other.GetMediaServerSupport()),
      wakeOnLanSupport_(other.GetWakeOnLanSupport()) {
  // The id is copied with other's reported size whenever other returns a pointer.
  if (const std::uint8_t* id = other.GetId()) id_.assign(id, id + other.GetIdSize());
  for (std::uint32_t i = 0; i < ports_.size(); ++i) {
    if (const std::uint16_t port = other.GetDestinationPortNumber(i)) ports_[i] = port;
  }
  parseIPAddress();
  parseMACAddress();
}

// connectionStatus stays 0 and the ports keep their defaults here.
DzCameraObjectInfo::DzCameraObjectInfo(const char* name, const char* model, std::int16_t usbPid,
                                       std::uint32_t idType, std::uint32_t idSize, const std::uint8_t* id,
                                       const char* connectionTypeName, const char* adaptorName,
                                       const char* pairingNecessity, std::uint32_t sshSupport)
    : name_(text(name)),
      model_(text(model)),
      usbPid_(usbPid),
      idType_(idType),
      sshSupport_(sshSupport),
      connectionTypeName_(text(connectionTypeName)),
      adaptorName_(text(adaptorName)),
      pairingNecessity_(text(pairingNecessity)) {
  if (id && idSize) id_.assign(id, id + idSize);
  // guid, media server support and wake-on-LAN are read from the id only when it has the network
  // identifier type; otherwise they stay empty or 0. Fields past the end of a short id also read
  // as empty or 0.
  if (idType_ == NetworkIdentifierRecord::kIdType) {
    guid_ = textAt(id_, kGuidOffset, NetworkIdentifierRecord::kGuidSize);
    // Media server support is 1 only when the field reads exactly "Enable".
    mediaServerSupport_ = textAt(id_, kMediaServerOffset, sizeof(NetworkIdentifierRecord::mediaServer)) == "Enable";
    wakeOnLanSupport_ = u32At(id_, kWakeOnLanOffset);
  }
  parseIPAddress();
  parseMACAddress();
}

DzCameraObjectInfo::~DzCameraObjectInfo() = default;

// Deletes the object itself, so it must have been made with new and must not be used once Release
// returns.
void DzCameraObjectInfo::Release() { delete this; }

// The USB test uses usbPid_ alone. A network camera whose id is shorter than the address part also
// reports no address.
bool DzCameraObjectInfo::HasNetworkAddress() const noexcept {
  return !IsUsb() && id_.size() >= NetworkIdentifierRecord::kMinAddressSize;
}

// A connection type of "USB", in any case, gives 0, and so does an empty pairing text. A pairing
// text other than "Necessary" (case ignored) gives 1. A necessary pairing gives 3 when the stored
// preferences already hold this guid and 2 otherwise. This tests the connection type name, not
// usbPid_.
std::uint32_t DzCameraObjectInfo::GetAuthenticationState() const {
  if (strcasecmp(connectionTypeName_.c_str(), "USB") == 0) return 0;
  if (pairingNecessity_.empty()) return 0;
  if (strcasecmp(pairingNecessity_.c_str(), "Necessary") != 0) return 1;
  LjSDKPreferenceManager preferences;
  return preferences.IsExistsCameraGUID(guid_) ? 3 : 2;
}

// The four bytes come in host order, and the result is 0 when there is no network address.
std::uint32_t DzCameraObjectInfo::GetIPAddress() const { return HasNetworkAddress() ? u32At(id_, kIpOffset) : 0; }

const char* DzCameraObjectInfo::GetIPAddressChar() const {
  return HasNetworkAddress() ? ipAddressText_.c_str() : nullptr;
}

// The length without a terminator; it is 0 without an address, since parseIPAddress leaves the
// text empty then.
std::uint32_t DzCameraObjectInfo::GetIPAddressCharSize() const {
  return static_cast<std::uint32_t>(ipAddressText_.size());
}

// Points into id_, so it stays valid while this object lives and id_ is not replaced.
const std::uint8_t* DzCameraObjectInfo::GetMACAddress() const {
  return HasNetworkAddress() ? id_.data() + kMacOffset : nullptr;
}

std::uint32_t DzCameraObjectInfo::GetMACAddressSize() const { return HasNetworkAddress() ? 6 : 0; }

const char* DzCameraObjectInfo::GetMACAddressChar() const {
  return HasNetworkAddress() ? macAddressText_.c_str() : nullptr;
}

std::uint32_t DzCameraObjectInfo::GetMACAddressCharSize() const {
  return static_cast<std::uint32_t>(macAddressText_.size());
}

// Copies at most four ports and leaves later slots unchanged; unlike the constructors, a 0 here is
// stored.
void DzCameraObjectInfo::SetDestinationPortNumbersArray(const std::uint16_t* ports, std::uint32_t count) {
  if (!ports) return;
  for (std::uint32_t i = 0; i < count && i < ports_.size(); ++i) ports_[i] = ports[i];
}

// Always writes all four ports, so ports must have room for four; count receives 4.
void DzCameraObjectInfo::GetDestinationPortNumbersArray(std::uint16_t* ports, std::uint32_t* count) const {
  if (ports) std::memcpy(ports, ports_.data(), sizeof(ports_));
  if (count) *count = static_cast<std::uint32_t>(ports_.size());
}

// An index past the last slot is ignored here, and a read there gives 0.
void DzCameraObjectInfo::SetDestinationPortNumber(std::uint32_t index, std::uint16_t port) {
  if (index < ports_.size()) ports_[index] = port;
}

std::uint16_t DzCameraObjectInfo::GetDestinationPortNumber(std::uint32_t index) const {
  return index < ports_.size() ? ports_[index] : 0;
}

void DzCameraObjectInfo::SetIPAddress(std::uint32_t ipv4) {
  if (!HasNetworkAddress()) return;
  std::memcpy(id_.data() + kIpOffset, &ipv4, sizeof(ipv4));
  parseIPAddress();
}

void DzCameraObjectInfo::parseIPAddress() {
  ipAddressText_.clear();
  if (!HasNetworkAddress()) return;
  const std::uint8_t* a = id_.data() + kIpOffset;
  char buffer[kAddressTextSize] = {};
  std::snprintf(buffer, sizeof(buffer), "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
  ipAddressText_ = buffer;
}

void DzCameraObjectInfo::parseMACAddress() {
  macAddressText_.clear();
  if (!HasNetworkAddress()) return;
  const std::uint8_t* m = id_.data() + kMacOffset;
  char buffer[kAddressTextSize] = {};
  // Six bytes in upper-case hex joined by colons, for example "00:1A:2B:3C:4D:5E".
  std::snprintf(buffer, sizeof(buffer), "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
  macAddressText_ = buffer;
}

// The record starts zeroed and put copies at most size - 1 bytes, so every text field keeps a NUL
// at its end. A 16-byte field keeps the first 15 characters of a longer value. connectionStatus_
// is not written to the record.
CameraObjectInfo DzCameraObjectInfo::ToRecord() const {
  CameraObjectInfo record{};
  auto put = [](char* field, std::size_t size, const std::string& value) {
    std::memcpy(field, value.data(), std::min(value.size(), size - 1));
  };
  put(record.connectionTypeName, sizeof(record.connectionTypeName), connectionTypeName_);
  put(record.name, sizeof(record.name), name_);
  put(record.model, sizeof(record.model), model_);
  put(record.guid, sizeof(record.guid), guid_);
  put(record.pairingNecessity, sizeof(record.pairingNecessity), pairingNecessity_);
  put(record.adaptorName, sizeof(record.adaptorName), adaptorName_);
  // Media server support is narrowed to one byte.
  record.mediaServerSupport = static_cast<std::uint8_t>(mediaServerSupport_);
  record.usbPid = usbPid_;
  record.idType = idType_;
  record.idSize = static_cast<std::uint32_t>(id_.size());
  // The id pointer aliases id_ through const_cast rather than copying it.
  record.id = id_.empty() ? nullptr : const_cast<std::uint8_t*>(id_.data());
  record.sshSupport = sshSupport_;
  for (std::size_t i = 0; i < ports_.size(); ++i) record.destinationPorts[i] = ports_[i];
  record.wakeOnLanSupport = wakeOnLanSupport_;
  return record;
}

}  // namespace DZSDK
