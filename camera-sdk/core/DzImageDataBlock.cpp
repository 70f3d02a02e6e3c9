#include "camera-sdk/include/DZSDK/DzImageDataBlock.hpp"

#include <cstring>

namespace DZSDK {

DzImageDataBlock::DzImageDataBlock() noexcept : frameNo_(0), size_(0), data_(nullptr), imageSize_(0), timeCode_(0) {}

DzImageDataBlock::~DzImageDataBlock() = default;

std::uint32_t DzImageDataBlock::storedOffset() const noexcept {
  std::uint32_t offset = 0;
  std::memcpy(&offset, data_, sizeof(offset));
  return offset;
}

// The image starts past the offset only for a buffer that holds one, an
// image size in range, and an offset that lies inside the image.
bool DzImageDataBlock::offsetApplies() const noexcept {
  if (!data_ || imageSize_ < sizeof(std::uint32_t) || imageSize_ > kMaxImageSize) return false;
  if (size_ != 0 && size_ < sizeof(std::uint32_t)) return false;
  return imageSize_ >= storedOffset();
}

std::uint8_t* DzImageDataBlock::GetImageData() const noexcept {
  if (!data_) return nullptr;
  return offsetApplies() ? data_ + storedOffset() : data_;
}

std::uint32_t DzImageDataBlock::GetImageSize() const noexcept {
  return offsetApplies() ? imageSize_ - storedOffset() : imageSize_;
}

std::uint8_t* DzImageDataBlock::SetData(const std::uint8_t* source, std::uint32_t length) noexcept {
  if (!source || !data_ || length < sizeof(std::uint32_t) || length > kMaxImageSize) return nullptr;
  if (length > size_) return nullptr;
  std::uint32_t offset = 0;
  std::memcpy(&offset, source, sizeof(offset));
  if (length < offset) return nullptr;
  std::memcpy(data_, source, length);
  return data_;
}

}  // namespace DZSDK
