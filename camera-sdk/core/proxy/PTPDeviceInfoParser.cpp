/*
 * Walks the DeviceInfo and extended device-information datasets with a bounded PTPDataReader,
 * keeping the operation list, the model and serial strings, and the vendor extension code lists.
 * On a short dataset each function returns what it has read so far.
 */
#include "camera-sdk/core/proxy/PTPDeviceInfoParser.hpp"

#include "camera-sdk/core/proxy/PTPDataReader.hpp"

namespace {

// In DeviceInfo the u32 vendor extension identifier follows the u16 standard version, and the
// description's count byte follows the u16 extension version at byte 8.
constexpr std::size_t kVendorExtensionIdOffset = 2;
constexpr std::size_t kDescriptionOffset = 8;
// Operations, events, device properties, capture formats, image formats.
constexpr int kArraysAfterDescription = 5;

}  // namespace

PTPDeviceInfoFields parsePTPDeviceInfo(const std::uint8_t* data, std::size_t size) {
    PTPDeviceInfoFields fields;
    PTPDataReader reader(data, size);

    std::uint32_t vendorExtension = 0;
    std::uint8_t descriptionUnits = 0;
    if (!reader.seek(kVendorExtensionIdOffset) || !reader.readU32(vendorExtension)) return fields;
    if (!reader.seek(kDescriptionOffset) || !reader.readU8(descriptionUnits)) return fields;
    if (vendorExtension == 0 || descriptionUnits == 0) return fields;

    // Description units, then the u16 functional mode.
    if (!reader.skip(std::size_t{descriptionUnits} * 2 + 2)) return fields;

    if (!reader.readPTPArray16(fields.operations)) return fields;
    // Starts at 1 because the operations array is the first of the five and was read above; the
    // other four are skipped as u16 arrays.
    for (int i = 1; i < kArraysAfterDescription; ++i) {
        if (!reader.skipPTPArray(2)) return fields;
    }

    std::vector<std::uint16_t> units;
    if (!reader.skipPTPString()) return fields;  // manufacturer
    if (!reader.readPTPString(units)) return fields;
    fields.modelName = units;
    if (!reader.skipPTPString()) return fields;  // device version
    if (!reader.readPTPString(units)) return fields;
    fields.serialNumber = units;
    fields.complete = true;
    return fields;
}

std::vector<std::uint16_t> parsePTPExtDeviceInfo(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint16_t> codes;
    if (size < 2) return codes;
    PTPDataReader reader(data, size);
    reader.skip(2);

    std::vector<std::uint16_t> list;
    if (!reader.readPTPArray16(list)) return codes;
    codes = list;
    // With under four bytes left there is no second count; a second list that does not fit is
    // dropped and the first one stays.
    if (!reader.canRead(4)) return codes;
    if (reader.readPTPArray16(list)) codes.insert(codes.end(), list.begin(), list.end());
    return codes;
}
