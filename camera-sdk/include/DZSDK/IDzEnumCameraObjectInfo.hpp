#pragma once

#include <cstdint>

#include "camera-sdk/include/DZSDK/IDzCameraObjectInfo.hpp"

namespace DZSDK {

// The cameras one EnumCameraObjects found. The descriptors stay owned by
// the list; Release ends the list and them.
class IDzEnumCameraObjectInfo {
 public:
  // 0
  virtual std::uint32_t GetCount() const = 0;
  // 1: null when index is not below the count.
  virtual IDzCameraObjectInfo* GetCameraObjectInfo(std::uint32_t index) const = 0;
  // 2
  virtual void Release() = 0;

 protected:
  // 3, 4
  virtual ~IDzEnumCameraObjectInfo() = default;
};

}  // namespace DZSDK
