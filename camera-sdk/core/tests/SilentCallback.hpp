#pragma once

#include <cstdint>

#include "camera-sdk/include/DZSDK/IDeviceCallback.hpp"

namespace dzsdk_test {

// Ignores every report; a test's callback derives from it and overrides the
// reports it acts on.
class SilentCallback : public DZSDK::IDeviceCallback {
 public:
  void OnConnected(DZSDK::DeviceConnectionVersioin) override {}
  void OnDisconnected(std::uint32_t) override {}
  void OnPropertyChanged() override {}
  void OnPropertyChangedCodes(std::uint32_t, std::uint32_t*) override {}
  void OnNotifyContentsTransfer(std::uint32_t, std::uint32_t, char*) override {}
  void OnWarning(std::uint32_t) override {}
  void OnWarningExt(std::uint32_t, std::int32_t, std::int32_t, std::int32_t) override {}
  void OnError(std::uint32_t) override {}
};

}  // namespace dzsdk_test
