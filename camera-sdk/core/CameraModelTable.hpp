#pragma once

#include <cstdint>
#include <string_view>

namespace DZSDK {

// One row of the camera model table; the row number is the model code.
struct CameraModelInfo {
  std::uint32_t modelCode;
  std::uint32_t usbCapable;
  std::uint32_t ethernetCapable;
  std::uint16_t usbPid;
  const char* modelName;
};

inline constexpr std::uint32_t kCameraModelCount = 32;

// 32 rows and a row of zeros.
extern const CameraModelInfo tblCameraModelInfo[kCameraModelCount + 1];

// The row of a model code, or null outside the table.
const CameraModelInfo* FindCameraModel(std::uint32_t modelCode) noexcept;

// Model lists derived from the table. Names compare with case.
bool IsEthernetModelName(std::string_view modelName) noexcept;
bool IsUsbProductId(std::uint16_t usbPid) noexcept;
bool IsContentsTransferModelName(std::string_view modelName) noexcept;

}  // namespace DZSDK
