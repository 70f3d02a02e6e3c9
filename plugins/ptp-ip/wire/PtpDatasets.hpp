#pragma once
// PTP and vendor datasets that travel in data phases: encoders for the camera
// side and bounds-checked decoders for whoever receives them. Layouts are
// described in PtpCodes.hpp.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ptpip {

struct DeviceInfo {
    std::uint16_t standardVersion = 100;
    std::uint32_t vendorExtensionId = 0;
    std::uint16_t vendorExtensionVersion = 0;
    std::u16string vendorExtensionDesc;
    std::uint16_t functionalMode = 0;
    std::vector<std::uint16_t> operationsSupported;
    std::vector<std::uint16_t> eventsSupported;
    std::vector<std::uint16_t> devicePropertiesSupported;
    std::vector<std::uint16_t> captureFormats;
    std::vector<std::uint16_t> imageFormats;
    std::u16string manufacturer;
    std::u16string model;
    std::u16string deviceVersion;
    std::u16string serialNumber;
    bool operator==(const DeviceInfo&) const = default;
};

struct StorageInfo {
    std::uint16_t storageType = 4;     // removable RAM (a memory card)
    std::uint16_t filesystemType = 3;  // DCF
    std::uint16_t accessCapability = 1; // read only, no deletion
    std::uint64_t maxCapacity = 0;
    std::uint64_t freeSpaceInBytes = 0;
    std::uint32_t freeSpaceInImages = 0xFFFFFFFF;
    std::u16string storageDescription;
    std::u16string volumeLabel;
    bool operator==(const StorageInfo&) const = default;
};

struct ObjectInfo {
    std::uint32_t storageId = 0;
    std::uint16_t objectFormat = 0;
    std::uint16_t protectionStatus = 0;
    std::uint32_t objectCompressedSize = 0; // 0xFFFFFFFF when 4 GiB or more
    std::uint16_t thumbFormat = 0;
    std::uint32_t thumbCompressedSize = 0;
    std::uint32_t thumbPixWidth = 0;
    std::uint32_t thumbPixHeight = 0;
    std::uint32_t imagePixWidth = 0;
    std::uint32_t imagePixHeight = 0;
    std::uint32_t imageBitDepth = 0;
    std::uint32_t parentObject = 0;
    std::uint16_t associationType = 0; // 1 generic folder
    std::uint32_t associationDesc = 0;
    std::uint32_t sequenceNumber = 0;
    std::u16string filename;
    std::u16string captureDate;
    std::u16string modificationDate;
    std::u16string keywords;
    bool operator==(const ObjectInfo&) const = default;
};

// The vendor's extended device info (operation GetExtDeviceInfo).
struct ExtDeviceInfo {
    std::uint16_t version = 0;
    std::vector<std::uint16_t> propertyCodes;
    std::vector<std::uint16_t> controlCodes;
    bool operator==(const ExtDeviceInfo&) const = default;
};

// One record of the vendor property dataset. Numeric values are kept as the
// raw 64-bit pattern (sign-extended for signed types); strings in `text`.
struct PropertyRecord {
    struct Range {
        std::uint64_t min = 0, max = 0, step = 0;
        bool operator==(const Range&) const = default;
    };
    struct Enumeration {
        std::vector<std::uint64_t> offered;
        std::vector<std::uint64_t> settable;
        bool operator==(const Enumeration&) const = default;
    };
    std::uint16_t code = 0;
    std::uint16_t dataType = 0;
    std::uint8_t getSet = 0;
    std::uint8_t enable = 1;
    std::uint64_t defaultValue = 0;
    std::uint64_t currentValue = 0;
    std::u16string defaultText;
    std::u16string currentText;
    std::variant<std::monostate, Range, Enumeration> form;
    bool operator==(const PropertyRecord&) const = default;
};

// One element of an MTP object property list. Value as a number or a string.
struct ObjectPropElement {
    std::uint32_t handle = 0;
    std::uint16_t propertyCode = 0;
    std::uint16_t dataType = 0;
    std::uint64_t number = 0;
    std::u16string text;
    bool operator==(const ObjectPropElement&) const = default;
};

std::vector<std::uint8_t> encodeDeviceInfo(const DeviceInfo& info);
std::optional<DeviceInfo> decodeDeviceInfo(std::span<const std::uint8_t> data);

std::vector<std::uint8_t> encodeStorageInfo(const StorageInfo& info);
std::optional<StorageInfo> decodeStorageInfo(std::span<const std::uint8_t> data);

std::vector<std::uint8_t> encodeObjectInfo(const ObjectInfo& info);
std::optional<ObjectInfo> decodeObjectInfo(std::span<const std::uint8_t> data);

std::vector<std::uint8_t> encodeExtDeviceInfo(const ExtDeviceInfo& info);
std::optional<ExtDeviceInfo> decodeExtDeviceInfo(std::span<const std::uint8_t> data);

// The whole property dataset: u32 count, u32 reserved, the records.
std::vector<std::uint8_t> encodePropertyDataset(std::span<const PropertyRecord> records);
// Fails on an unknown data type, an unknown form flag or a short dataset.
std::optional<std::vector<PropertyRecord>> decodePropertyDataset(std::span<const std::uint8_t> data);

std::vector<std::uint8_t> encodeObjectPropList(std::span<const ObjectPropElement> elements);
std::optional<std::vector<ObjectPropElement>> decodeObjectPropList(std::span<const std::uint8_t> data);

// One MTP property value as GetObjectPropValue sends it.
std::vector<std::uint8_t> encodePropValue(std::uint16_t dataType, std::uint64_t number, std::u16string_view text = {});

// A PTP u32 array (object handles, storage ids).
std::vector<std::uint8_t> encodeU32Array(std::span<const std::uint32_t> values);
std::optional<std::vector<std::uint32_t>> decodeU32Array(std::span<const std::uint8_t> data);

} // namespace ptpip
