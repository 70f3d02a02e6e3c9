#pragma once

#include <cstddef>
#include <cstdint>

#include "camera-sdk/include/DZSDK/DzExport.hpp"

namespace DZSDK {

// One live-view property (remote-control sessions): a code, the kind of
// frame information it carries and an owned (new[]-allocated) data buffer.
// Arrays of these go back through ReleaseLiveViewProperties.
class DZSDK_API DzLiveViewProperty {
 public:
  DzLiveViewProperty() noexcept;
  DzLiveViewProperty(const DzLiveViewProperty& other);
  DzLiveViewProperty& operator=(const DzLiveViewProperty& other);
  ~DzLiveViewProperty();

  // Replaces the data by size zeroed bytes (size 0 leaves none).
  void Alloc(std::uint32_t size);

  std::uint32_t GetCode() const noexcept { return code_; }
  void SetCode(std::uint32_t code) noexcept { code_ = code; }
  std::uint32_t GetFrameInfoType() const noexcept { return frameInfoType_; }
  void SetFrameInfoType(std::uint32_t type) noexcept { frameInfoType_ = type; }
  std::uint32_t GetValueSize() const noexcept { return valueSize_; }
  std::uint8_t* GetValue() const noexcept { return value_; }

 private:
  friend struct DzLiveViewPropertyLayout;

  std::uint32_t code_;
  std::uint32_t frameInfoType_;
  std::uint32_t valueSize_;
  std::uint8_t* value_;
};

struct DzLiveViewPropertyLayout {
  static_assert(sizeof(DzLiveViewProperty) == 24);
  static_assert(offsetof(DzLiveViewProperty, code_) == 0);
  static_assert(offsetof(DzLiveViewProperty, frameInfoType_) == 4);
  static_assert(offsetof(DzLiveViewProperty, valueSize_) == 8);
  static_assert(offsetof(DzLiveViewProperty, value_) == 16);
};

}  // namespace DZSDK
