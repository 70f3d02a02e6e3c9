#pragma once

#include <cstddef>
#include <cstdint>

#include "camera-sdk/include/DZSDK/DzExport.hpp"
#include "camera-sdk/include/DZSDK/DzTypes.hpp"

namespace DZSDK {

// One camera property as the SDK hands it out: arrays of these records are
// contiguous, 64 bytes apart, and go back through ReleaseDeviceProperties.
//
// Buffers are owned by the property and allocated with new[]: the current
// text as std::uint16_t[] (first unit the count n, then n UTF-16 units), the
// values and display values as std::uint8_t[]. SetValues/SetSetValues take
// over a buffer allocated the same way.
class DZSDK_API DzDeviceProperty {
 public:
  DzDeviceProperty() noexcept;
  DzDeviceProperty(const DzDeviceProperty& other);
  DzDeviceProperty& operator=(const DzDeviceProperty& other);
  ~DzDeviceProperty();

  // Replaces the buffers by zeroed ones of these sizes; a values or display
  // buffer of unchanged size is kept (and zeroed), size 0 leaves none. The
  // text buffer always becomes textLength + 1 zeroed units.
  void Alloc(std::uint32_t valueSize, std::uint32_t displaySize, std::uint16_t textLength);

  std::uint32_t GetCode() const noexcept { return code_; }
  void SetCode(std::uint32_t code) noexcept { code_ = code; }

  std::uint32_t GetValueType() const noexcept { return valueType_; }
  void SetValueType(std::uint32_t type) noexcept { valueType_ = type; }

  // Sign-extended: an unset flag reads as -1 (0xFFFFFFFF).
  std::int32_t GetPropertyEnableFlag() const noexcept { return enableFlag_; }
  void SetPropertyEnableFlag(std::int16_t flag) noexcept { enableFlag_ = flag; }

  std::uint16_t GetPropertyVariableFlag() const noexcept { return variableFlag_; }
  void SetPropertyVariableFlag(std::uint16_t flag) noexcept { variableFlag_ = flag; }

  bool IsGetEnableCurrentValue() const noexcept { return enableFlag_ == 1 || enableFlag_ == 2; }
  bool IsSetEnableCurrentValue() const noexcept { return enableFlag_ == 1 || enableFlag_ == 3; }

  std::uint64_t GetCurrentValue() const noexcept { return currentValue_; }
  void SetCurrentValue(std::uint64_t value) noexcept { currentValue_ = value; }

  // Null when the property has no text.
  std::uint16_t* GetCurrentStr() const noexcept { return currentStr_; }
  // Copies n + 1 units of text (n its first unit); null stores one zero unit.
  void SetCurrentStr(const std::uint16_t* text);

  // Values and settable values are one buffer with one size.
  std::uint32_t GetValueSize() const noexcept { return valueSize_; }
  void SetValueSize(std::uint32_t size) noexcept { valueSize_ = size; }
  std::uint32_t GetSetValueSize() const noexcept { return valueSize_; }
  void SetSetValueSize(std::uint32_t size) noexcept { valueSize_ = size; }
  std::uint8_t* GetValues() const noexcept { return values_; }
  void SetValues(std::uint8_t* values) noexcept;
  std::uint8_t* GetSetValues() const noexcept { return values_; }
  void SetSetValues(std::uint8_t* values) noexcept;

  std::uint32_t GetDisplayValueSize() const noexcept { return displayValueSize_; }
  std::uint8_t* GetDisplayValues() const noexcept { return displayValues_; }

 private:
  friend struct DzDevicePropertyLayout;
  DZSDK_HIDDEN void copyFrom(const DzDeviceProperty& other);

  std::uint32_t code_;
  std::uint32_t valueType_;
  std::int16_t enableFlag_;
  std::uint16_t variableFlag_;
  std::uint64_t currentValue_;
  std::uint16_t* currentStr_;
  std::uint32_t valueSize_;
  std::uint8_t* values_;
  std::uint32_t displayValueSize_;
  std::uint8_t* displayValues_;
};

struct DzDevicePropertyLayout {
  static_assert(sizeof(DzDeviceProperty) == 64);
  static_assert(offsetof(DzDeviceProperty, code_) == 0);
  static_assert(offsetof(DzDeviceProperty, valueType_) == 4);
  static_assert(offsetof(DzDeviceProperty, enableFlag_) == 8);
  static_assert(offsetof(DzDeviceProperty, variableFlag_) == 10);
  static_assert(offsetof(DzDeviceProperty, currentValue_) == 16);
  static_assert(offsetof(DzDeviceProperty, currentStr_) == 24);
  static_assert(offsetof(DzDeviceProperty, valueSize_) == 32);
  static_assert(offsetof(DzDeviceProperty, values_) == 40);
  static_assert(offsetof(DzDeviceProperty, displayValueSize_) == 48);
  static_assert(offsetof(DzDeviceProperty, displayValues_) == 56);
};

// Frees *buffer (new[]-allocated std::int16_t) and stores a new buffer: a
// 16-bit count (text length + 1), then the text's bytes and its NUL, one
// byte per unit. A null
// or empty text stores one zero unit; a text of 0xFFFF bytes or more stores
// one zero unit and answers Generic_InvalidParameter.
DZSDK_EXTERN_C DZSDK_API std::uint32_t Set2byte_CharBuffer(std::int16_t** buffer, const char* text);

}  // namespace DZSDK
