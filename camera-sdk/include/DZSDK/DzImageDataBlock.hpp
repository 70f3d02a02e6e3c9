#pragma once

#include <cstddef>
#include <cstdint>

#include "camera-sdk/include/DZSDK/DzExport.hpp"

namespace DZSDK {

// An image buffer that the caller owns. The SDK writes image data into it
// with the first u32 of the buffer holding the offset at which the image
// starts (4 for thumbnails). The destructor leaves the buffer alone.
class DZSDK_API DzImageDataBlock {
 public:
  // Largest image the offset rules apply to.
  static constexpr std::uint32_t kMaxImageSize = 500000;

  DzImageDataBlock() noexcept;
  ~DzImageDataBlock();
  DzImageDataBlock(const DzImageDataBlock&) = default;
  DzImageDataBlock& operator=(const DzImageDataBlock&) = default;

  std::uint32_t GetFrameNo() const noexcept { return frameNo_; }
  void SetFrameNo(std::uint32_t frameNo) noexcept { frameNo_ = frameNo; }

  // Capacity of the caller's buffer in bytes.
  std::uint32_t GetSize() const noexcept { return size_; }
  void SetSize(std::uint32_t size) noexcept { size_ = size; }

  std::uint8_t* GetData() const noexcept { return data_; }
  void SetData(std::uint8_t* data) noexcept { data_ = data; }

  // Copies length bytes from source into the buffer when length is between
  // 1 and kMaxImageSize, not below the offset in source's first u32, and
  // within the buffer's capacity; answers the buffer, else null.
  std::uint8_t* SetData(const std::uint8_t* source, std::uint32_t length) noexcept;

  // Bytes of the image itself (the offset taken off when it applies).
  std::uint32_t GetImageSize() const noexcept;
  void SetImageSize(std::uint32_t size) noexcept { imageSize_ = size; }
  // Start of the image in the buffer (past the offset when it applies).
  std::uint8_t* GetImageData() const noexcept;

  std::uint32_t GetTimeCode() const noexcept { return timeCode_; }
  void SetTimeCode(std::uint32_t timeCode) noexcept { timeCode_ = timeCode; }

 private:
  friend struct DzImageDataBlockLayout;
  DZSDK_HIDDEN bool offsetApplies() const noexcept;
  DZSDK_HIDDEN std::uint32_t storedOffset() const noexcept;

  std::uint32_t frameNo_;
  std::uint32_t size_;
  std::uint8_t* data_;
  std::uint32_t imageSize_;
  std::uint32_t timeCode_;
};

struct DzImageDataBlockLayout {
  static_assert(sizeof(DzImageDataBlock) == 24);
  static_assert(offsetof(DzImageDataBlock, frameNo_) == 0);
  static_assert(offsetof(DzImageDataBlock, size_) == 4);
  static_assert(offsetof(DzImageDataBlock, data_) == 8);
  static_assert(offsetof(DzImageDataBlock, imageSize_) == 16);
  static_assert(offsetof(DzImageDataBlock, timeCode_) == 20);
};

}  // namespace DZSDK
