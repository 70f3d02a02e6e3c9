#pragma once

#include <cstdint>

#include "camera-sdk/include/DZSDK/DzTypes.hpp"

// PTP data type codes of the property dataset.
inline constexpr std::uint16_t kPTPTypeString = 0xFFFF;

// Short names of the SDK value types, for the property tables.
namespace sdk_value_type {
inline constexpr std::uint32_t kUInt8 = DZSDK::DzDataType_UInt8, kUInt16 = DZSDK::DzDataType_UInt16,
                               kUInt32 = DZSDK::DzDataType_UInt32, kUInt64 = DZSDK::DzDataType_UInt64;
inline constexpr std::uint32_t kInt8 = DZSDK::DzDataType_Int8, kInt16 = DZSDK::DzDataType_Int16;
}  // namespace sdk_value_type

// What one PTP data type (1 INT8 to 8 UINT64) means: its byte size, whether
// it is signed, and the SDK value type of the same width.
struct PTPValueType {
    std::uint32_t size = 0;  // 0: not a numeric PTP type
    bool isSigned = false;
    std::uint32_t sdkType = DZSDK::DzDataType_Undef;
};

constexpr PTPValueType calcDataTypeSize(std::uint32_t ptpType) {
    switch (ptpType) {
    case 1: return {1, true, DZSDK::DzDataType_Int8};
    case 2: return {1, false, DZSDK::DzDataType_UInt8};
    case 3: return {2, true, DZSDK::DzDataType_Int16};
    case 4: return {2, false, DZSDK::DzDataType_UInt16};
    case 5: return {4, true, DZSDK::DzDataType_Int32};
    case 6: return {4, false, DZSDK::DzDataType_UInt32};
    case 7: return {8, true, DZSDK::DzDataType_Int64};
    case 8: return {8, false, DZSDK::DzDataType_UInt64};
    default: return {};
    }
}

// Byte size of an SDK value type (its enumeration and range bits ignored).
constexpr std::uint32_t sdkValueSize(std::uint32_t sdkType) {
    switch (sdkType & 0x100F) {
    case DZSDK::DzDataType_UInt8:
    case DZSDK::DzDataType_Int8: return 1;
    case DZSDK::DzDataType_UInt16:
    case DZSDK::DzDataType_Int16: return 2;
    case DZSDK::DzDataType_UInt32:
    case DZSDK::DzDataType_Int32: return 4;
    case DZSDK::DzDataType_UInt64:
    case DZSDK::DzDataType_Int64: return 8;
    default: return 0;
    }
}
