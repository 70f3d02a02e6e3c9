/*
 * Holds a live-view image's width, height and buffer size as plain values, with the layout pinned
 * to three u32 fields at offsets 0, 4 and 8 (12 bytes).
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "camera-sdk/include/DZSDK/DzExport.hpp"

namespace DZSDK {

// Size of a live-view image.
class DZSDK_API DzImageInfo {
 public:
  DzImageInfo() noexcept = default;

  std::uint32_t GetWidth() const noexcept { return width_; }
  std::uint32_t GetHeight() const noexcept { return height_; }
  std::uint32_t GetBufferSize() const noexcept { return bufferSize_; }

  void SetWidth(std::uint32_t width) noexcept { width_ = width; }
  void SetHeight(std::uint32_t height) noexcept { height_ = height; }
  void SetBufferSize(std::uint32_t size) noexcept { bufferSize_ = size; }

 private:
  friend struct DzImageInfoLayout;

  // A default-constructed value reports 640 by 428 with buffer size 0 until the setters change it.
  std::uint32_t width_ = 640;
  std::uint32_t height_ = 428;
  std::uint32_t bufferSize_ = 0;
};

// Being a friend lets these checks use offsetof on the private fields.
struct DzImageInfoLayout {
  static_assert(sizeof(DzImageInfo) == 12);
  static_assert(offsetof(DzImageInfo, width_) == 0);
  static_assert(offsetof(DzImageInfo, height_) == 4);
  static_assert(offsetof(DzImageInfo, bufferSize_) == 8);
};

}  // namespace DZSDK
