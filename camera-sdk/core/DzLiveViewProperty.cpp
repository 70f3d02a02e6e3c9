/*
 * Owns a heap copy of a live-view property's value bytes. Alloc sizes the buffer and zeroes it,
 * and copying goes through assignment, so each copy gets its own buffer holding the same bytes.
 */
#include "camera-sdk/include/DZSDK/DzLiveViewProperty.hpp"

#include <cstring>

namespace DZSDK {

DzLiveViewProperty::DzLiveViewProperty() noexcept : code_(0), frameInfoType_(0), valueSize_(0), value_(nullptr) {}

DzLiveViewProperty::DzLiveViewProperty(const DzLiveViewProperty& other) : DzLiveViewProperty() { *this = other; }

DzLiveViewProperty& DzLiveViewProperty::operator=(const DzLiveViewProperty& other) {
  if (this == &other) return *this;
  code_ = other.code_;
  frameInfoType_ = other.frameInfoType_;
  // A null source value gives size 0, so Alloc frees the buffer and value_ stays null.
  Alloc(other.value_ ? other.valueSize_ : 0);
  if (value_) std::memcpy(value_, other.value_, valueSize_);
  return *this;
}

DzLiveViewProperty::~DzLiveViewProperty() { delete[] value_; }

void DzLiveViewProperty::Alloc(std::uint32_t size) {
  if (size != valueSize_ || !value_) {
    delete[] value_;
    value_ = size ? new std::uint8_t[size] : nullptr;
    valueSize_ = size;
  }
  if (value_) std::memset(value_, 0, valueSize_);
}

}  // namespace DZSDK
