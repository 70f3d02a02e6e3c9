/*
 * Implements the buffer handling of a device property, which owns three heap buffers: its values,
 * its display values and its current text. The destructor frees all three with delete[]. Copying
 * goes through copyFrom, which sizes fresh zeroed buffers with Alloc and then copies the other
 * property's bytes. Texts are 16-bit units with a leading unit count; Set2byte_CharBuffer builds
 * such a text from a C string for C callers.
 */
#include "camera-sdk/include/DZSDK/DzDeviceProperty.hpp"

#include <cstring>
#include <new>

#include "camera-sdk/include/DZSDK/DzError.hpp"

namespace DZSDK {

namespace {

// A text buffer holds its unit count n first, then n units.
std::uint16_t* copyText(const std::uint16_t* text) {
  // A null text becomes one zero unit, an empty text. Otherwise the count and the units it
  // announces are copied: {3,'a','b','c'} copies 4 units.
  const std::size_t units = text ? std::size_t{text[0]} + 1 : 1;
  auto* copy = new std::uint16_t[units]();
  if (text) std::memcpy(copy, text, units * sizeof(std::uint16_t));
  return copy;
}

}  // namespace

// Starts unsupported, with every buffer null so the destructor and Alloc can free them.
DzDeviceProperty::DzDeviceProperty() noexcept
    : code_(0),
      valueType_(0),
      enableFlag_(DzPropertyEnableFlag_NotSupported),
      variableFlag_(0),
      currentValue_(0),
      currentStr_(nullptr),
      valueSize_(0),
      values_(nullptr),
      displayValueSize_(0),
      displayValues_(nullptr) {}

// Delegating to the default constructor first leaves null pointers for Alloc to free.
DzDeviceProperty::DzDeviceProperty(const DzDeviceProperty& other) : DzDeviceProperty() { copyFrom(other); }

DzDeviceProperty& DzDeviceProperty::operator=(const DzDeviceProperty& other) {
  // The guard matters: on self-assignment, copyFrom's Alloc would zero and free this property's
  // own buffers before reading them as other's.
  if (this != &other) copyFrom(other);
  return *this;
}

DzDeviceProperty::~DzDeviceProperty() {
  delete[] values_;
  delete[] displayValues_;
  delete[] currentStr_;
}

void DzDeviceProperty::copyFrom(const DzDeviceProperty& other) {
  code_ = other.code_;
  valueType_ = other.valueType_;
  enableFlag_ = other.enableFlag_;
  variableFlag_ = other.variableFlag_;
  currentValue_ = other.currentValue_;
  // The text length is the count in other's first unit. With no text, the copy still gets one zero
  // unit rather than null.
  const std::uint16_t textLength = other.currentStr_ ? other.currentStr_[0] : 0;
  // Both byte buffers take other's sizes and are zeroed. When other reports a size but holds no
  // buffer, the copy gets zeroed bytes of that size.
  Alloc(other.valueSize_, other.displayValueSize_, textLength);
  if (other.values_ && values_) std::memcpy(values_, other.values_, valueSize_);
  if (other.displayValues_ && displayValues_) std::memcpy(displayValues_, other.displayValues_, displayValueSize_);
  // Copies count plus one 16-bit units, 2 bytes each, prefix included.
  if (other.currentStr_) std::memcpy(currentStr_, other.currentStr_, (std::size_t{textLength} + 1) * 2);
}

// A byte buffer is reallocated only when its size changes or it is missing, and a size of 0 leaves
// it null. Each buffer is zeroed in every case, so Alloc discards old contents even at the same
// size. The text always becomes textLength + 1 zeroed units.
void DzDeviceProperty::Alloc(std::uint32_t valueSize, std::uint32_t displaySize, std::uint16_t textLength) {
  auto resize = [](std::uint8_t*& buffer, std::uint32_t& size, std::uint32_t wanted) {
    if (wanted != size || !buffer) {
      delete[] buffer;
      buffer = wanted ? new std::uint8_t[wanted] : nullptr;
      size = wanted;
    }
    if (buffer) std::memset(buffer, 0, size);
  };
  resize(values_, valueSize_, valueSize);
  resize(displayValues_, displayValueSize_, displaySize);
  delete[] currentStr_;
  currentStr_ = new std::uint16_t[std::size_t{textLength} + 1]();
}

void DzDeviceProperty::SetCurrentStr(const std::uint16_t* text) {
  // The copy is made before the old text is freed, so passing currentStr_ itself works.
  std::uint16_t* copy = copyText(text);
  delete[] currentStr_;
  currentStr_ = copy;
}

// The property owns what it is handed; a replaced buffer is freed unless it
// is the one handed over again.
void DzDeviceProperty::SetValues(std::uint8_t* values) noexcept {
  // valueSize_ is not changed here, and copyFrom copies valueSize_ bytes from values_. A handed
  // buffer must therefore hold at least that many bytes, and it must come from new[].
  if (values != values_) delete[] values_;
  values_ = values;
}

void DzDeviceProperty::SetSetValues(std::uint8_t* values) noexcept { SetValues(values); }

// A null out-pointer is refused. Otherwise the old *buffer is freed with delete[], and *buffer
// stays null if an allocation fails.
DZSDK_EXTERN_C DZSDK_API std::uint32_t Set2byte_CharBuffer(std::int16_t** buffer, const char* text) {
  if (!buffer) return DzErrorCode::Generic_InvalidParameter;
  delete[] *buffer;
  *buffer = nullptr;
  const std::size_t length = text ? std::strlen(text) : 0;
  // Null or empty text yields one zero unit and success. A text of 0xFFFF bytes or more yields the
  // same unit but reports an invalid parameter.
  if (length == 0 || length >= 0xFFFF) {
    *buffer = new (std::nothrow) std::int16_t[1]();
    if (!*buffer) return DzErrorCode::Memory_OutOfMemory;
    return length == 0 ? DzErrorCode::None : DzErrorCode::Generic_InvalidParameter;
  }
  auto* units = new (std::nothrow) std::int16_t[length + 2]();
  if (!units) return DzErrorCode::Memory_OutOfMemory;
  // The count covers the trailing zero unit: "abc" becomes {4,'a','b','c',0}.
  units[0] = static_cast<std::int16_t>(length + 1);
  // Each byte widens on its own, with no decoding of multi-byte text, so byte 0xE9 becomes unit
  // 0x00E9.
  for (std::size_t i = 0; i < length; ++i) units[i + 1] = static_cast<std::int16_t>(static_cast<unsigned char>(text[i]));
  *buffer = units;
  return DzErrorCode::None;
}

}  // namespace DZSDK
