/*
 * Wraps one enumeration's list of shared descriptors behind the IDzEnumCameraObjectInfo interface.
 * The pointers it hands out stay valid only while this object lives, and the caller ends it with
 * Release.
 */
#pragma once

#include <memory>
#include <vector>

#include "camera-sdk/core/DzCameraObjectInfo.hpp"
#include "camera-sdk/include/DZSDK/IDzEnumCameraObjectInfo.hpp"

namespace DZSDK {

using CameraObjectInfoList = std::vector<std::shared_ptr<DzCameraObjectInfo>>;

// The result of one enumeration: it keeps its descriptors alive.
class DzEnumCameraObjectInfo final : public IDzEnumCameraObjectInfo {
 public:
  explicit DzEnumCameraObjectInfo(CameraObjectInfoList list) : list_(std::move(list)) {}
  ~DzEnumCameraObjectInfo() override = default;

  std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(list_.size()); }
  IDzCameraObjectInfo* GetCameraObjectInfo(std::uint32_t index) const override {
    // An index at or past the count yields nullptr instead of reading outside the list.
    return index < list_.size() ? list_[index].get() : nullptr;
  }
  void Release() override { delete this; }

 private:
  CameraObjectInfoList list_;
};

}  // namespace DZSDK
