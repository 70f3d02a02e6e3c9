#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "camera-sdk/include/DZSDK/CameraObjectInfo.hpp"
#include "camera-sdk/include/DZSDK/IDzCameraObjectInfo.hpp"

namespace DZSDK {

// The camera descriptor behind IDzCameraObjectInfo. It owns every buffer.
// A USB camera is one whose USB product id is non-zero; the address
// accessors test only that, and answer as for a USB camera when a network
// identifier is too short to hold the address (under 526 bytes).
class DzCameraObjectInfo final : public IDzCameraObjectInfo {
 public:
  static constexpr std::size_t kAddressTextSize = 64;

  DzCameraObjectInfo();
  DzCameraObjectInfo(const CameraObjectInfo& record, std::uint32_t connectionStatus);
  DzCameraObjectInfo(const DzCameraObjectInfo& other);
  explicit DzCameraObjectInfo(const IDzCameraObjectInfo& other);
  // From ten values, as CreateCameraObjectInfo; null texts read as empty.
  DzCameraObjectInfo(const char* name, const char* model, std::int16_t usbPid, std::uint32_t idType,
                     std::uint32_t idSize, const std::uint8_t* id, const char* connectionTypeName,
                     const char* adaptorName, const char* pairingNecessity, std::uint32_t sshSupport);
  DzCameraObjectInfo& operator=(const DzCameraObjectInfo&) = delete;
  ~DzCameraObjectInfo() override;

  void Release() override;
  const char* GetName() const override { return name_.c_str(); }
  std::uint32_t GetNameSize() const override { return static_cast<std::uint32_t>(name_.size() + 1); }
  const char* GetModel() const override { return model_.c_str(); }
  std::uint32_t GetModelSize() const override { return static_cast<std::uint32_t>(model_.size() + 1); }
  std::int32_t GetUsbPid() const override { return usbPid_; }
  const std::uint8_t* GetId() const override { return id_.empty() ? nullptr : id_.data(); }
  std::uint32_t GetIdSize() const override { return static_cast<std::uint32_t>(id_.size()); }
  std::uint32_t GetIdType() const override { return idType_; }
  std::uint32_t GetConnectionStatus() const override { return connectionStatus_; }
  const char* GetConnectionTypeName() const override { return connectionTypeName_.c_str(); }
  const char* GetAdaptorName() const override { return adaptorName_.c_str(); }
  const char* GetGuid() const override { return guid_.c_str(); }
  const char* GetPairingNecessity() const override { return pairingNecessity_.c_str(); }
  std::uint32_t GetAuthenticationState() const override;
  std::uint32_t GetSSHsupport() const override { return sshSupport_; }
  std::uint32_t GetIPAddress() const override;
  const char* GetIPAddressChar() const override;
  std::uint32_t GetIPAddressCharSize() const override;
  const std::uint8_t* GetMACAddress() const override;
  std::uint32_t GetMACAddressSize() const override;
  const char* GetMACAddressChar() const override;
  std::uint32_t GetMACAddressCharSize() const override;
  std::uint32_t GetMediaServerSupport() const override { return mediaServerSupport_; }
  std::uint32_t GetWakeOnLanSupport() const override { return wakeOnLanSupport_; }
  void SetDestinationPortNumbersArray(const std::uint16_t* ports, std::uint32_t count) override;
  void GetDestinationPortNumbersArray(std::uint16_t* ports, std::uint32_t* count) const override;
  void SetDestinationPortNumber(std::uint32_t index, std::uint16_t port) override;
  std::uint16_t GetDestinationPortNumber(std::uint32_t index) const override;
  void SetIPAddress(std::uint32_t ipv4) override;

  void SetConnectionStatus(std::uint32_t status) noexcept { connectionStatus_ = status; }
  void parseIPAddress();
  void parseMACAddress();

  bool IsUsb() const noexcept { return usbPid_ != 0; }
  // Whether the identifier holds a network address (up to the MAC address).
  bool HasNetworkAddress() const noexcept;

  // The 792-byte plug-in record of this descriptor; id points into this
  // object and stays valid while it lives.
  CameraObjectInfo ToRecord() const;

 private:
  std::string name_;
  std::string model_;
  std::int16_t usbPid_ = 0;
  std::vector<std::uint8_t> id_;
  std::uint32_t idType_ = 0;
  std::uint32_t connectionStatus_ = 0;
  std::uint32_t sshSupport_ = 0;
  std::string connectionTypeName_;
  std::string adaptorName_;
  std::string guid_;
  std::string pairingNecessity_;
  std::array<std::uint16_t, 4> ports_ = {22, 64321, 15740, 0};
  std::uint32_t mediaServerSupport_ = 0;
  std::uint32_t wakeOnLanSupport_ = 0;
  std::string ipAddressText_;
  std::string macAddressText_;
};

}  // namespace DZSDK
