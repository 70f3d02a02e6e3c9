#pragma once

#include <cstddef>
#include <cstdint>

namespace DZSDK {

// Image buffer passed to a device connection's image and thumbnail calls:
// the core owns the buffer, the plug-in fills it and sets imageSize.
struct ImageDataBlock {
  std::uint32_t frameNo;
  std::uint32_t size;        // capacity of data in bytes
  std::uint8_t* data;
  std::uint32_t imageSize;   // bytes the plug-in wrote
  std::uint32_t timeCode;
};

static_assert(sizeof(ImageDataBlock) == 24);
static_assert(offsetof(ImageDataBlock, size) == 4);
static_assert(offsetof(ImageDataBlock, data) == 8);
static_assert(offsetof(ImageDataBlock, imageSize) == 16);

// Size record of the captured-image download.
struct ImageInfo {
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t bufferSize;  // buffer size to use
};

static_assert(sizeof(ImageInfo) == 12);

}  // namespace DZSDK
