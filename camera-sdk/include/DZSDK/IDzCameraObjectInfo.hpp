#pragma once

#include <cstdint>

namespace DZSDK {

// A camera descriptor: which camera to connect to and through which adaptor
// plug-in. Handed out by EnumCameraObjects (owned by the enumeration) and by
// the CreateCameraObjectInfo* builders (owned by the caller, ended with
// Release). Texts are NUL-terminated and owned by the object.
//
// Slot order is binary contract: Release at slot 0, the getters and setters
// in declaration order, the destructors at slots 30 and 31.
class IDzCameraObjectInfo {
 public:
  // 0
  virtual void Release() = 0;
  // 1, 2: the name and its buffer size (text length + 1).
  virtual const char* GetName() const = 0;
  virtual std::uint32_t GetNameSize() const = 0;
  // 3, 4
  virtual const char* GetModel() const = 0;
  virtual std::uint32_t GetModelSize() const = 0;
  // 5: the USB product id widened to 32 bits; 0 for a network camera.
  virtual std::int32_t GetUsbPid() const = 0;
  // 6, 7, 8: the identifier (0 USB identifier text, 2 network identifier record).
  virtual const std::uint8_t* GetId() const = 0;
  virtual std::uint32_t GetIdSize() const = 0;
  virtual std::uint32_t GetIdType() const = 0;
  // 9: 0 when the SDK has a session for this camera, 1 when not.
  virtual std::uint32_t GetConnectionStatus() const = 0;
  // 10, 11: "IP" / "USB"; the adaptor plug-in's name.
  virtual const char* GetConnectionTypeName() const = 0;
  virtual const char* GetAdaptorName() const = 0;
  // 12, 13: empty texts when absent.
  virtual const char* GetGuid() const = 0;
  virtual const char* GetPairingNecessity() const = 0;
  // 14: 0 no pairing, 1 pairing of another kind, 2 pairing required and not
  // paired, 3 paired.
  virtual std::uint32_t GetAuthenticationState() const = 0;
  // 15: 1 when the camera is reached over SSH.
  virtual std::uint32_t GetSSHsupport() const = 0;
  // 16 to 22: address accessors; zero or null for a USB camera.
  virtual std::uint32_t GetIPAddress() const = 0;
  virtual const char* GetIPAddressChar() const = 0;
  virtual std::uint32_t GetIPAddressCharSize() const = 0;
  virtual const std::uint8_t* GetMACAddress() const = 0;
  virtual std::uint32_t GetMACAddressSize() const = 0;
  virtual const char* GetMACAddressChar() const = 0;
  virtual std::uint32_t GetMACAddressCharSize() const = 0;
  // 23, 24
  virtual std::uint32_t GetMediaServerSupport() const = 0;
  virtual std::uint32_t GetWakeOnLanSupport() const = 0;
  // 25 to 28: destination ports (SSH, 64321, PTP/IP 15740, none by default).
  virtual void SetDestinationPortNumbersArray(const std::uint16_t* ports, std::uint32_t count) = 0;
  virtual void GetDestinationPortNumbersArray(std::uint16_t* ports, std::uint32_t* count) const = 0;
  virtual void SetDestinationPortNumber(std::uint32_t index, std::uint16_t port) = 0;
  virtual std::uint16_t GetDestinationPortNumber(std::uint32_t index) const = 0;
  // 29: ignored for a USB camera.
  virtual void SetIPAddress(std::uint32_t ipv4) = 0;

 protected:
  // 30, 31
  virtual ~IDzCameraObjectInfo() = default;
};

}  // namespace DZSDK
