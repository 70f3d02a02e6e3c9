/*
 * Encodes and decodes the PTP and vendor datasets. Each encoder writes its struct's fields with a
 * ByteWriter in wire order and hands out the bytes. Each decoder reads the same order with a
 * ByteReader and returns nullopt when the reader reports failure. Values whose type is chosen at
 * run time travel as raw uint64 through writeValue and readValue, which take their byte width from
 * dataTypeWidth. Strings use the PTP string form.
 */
#include "plugins/ptp-ip/wire/PtpDatasets.hpp"

#include "plugins/ptp-ip/wire/ByteReader.hpp"
#include "plugins/ptp-ip/wire/ByteWriter.hpp"
#include "plugins/ptp-ip/wire/PtpCodes.hpp"

namespace ptpip {
namespace {

// Writes only the low bytes of v in the type's width: UInt8 with v = 0x1FF writes 0xFF. Width 0
// (strings, unknown codes) writes nothing, so callers write strings themselves.
void writeValue(ByteWriter& w, std::uint16_t type, std::uint64_t v) {
    switch (dataTypeWidth(type)) {
    case 1: w.u8(static_cast<std::uint8_t>(v)); break;
    case 2: w.u16(static_cast<std::uint16_t>(v)); break;
    case 4: w.u32(static_cast<std::uint32_t>(v)); break;
    case 8: w.u64(v); break;
    default: break;
    }
}

bool isSigned(std::uint16_t type) {
    return type == dt::Int8 || type == dt::Int16 || type == dt::Int32 || type == dt::Int64;
}

// Signed types are sign-extended through the matching signed type: Int16 0xFFFE becomes
// 0xFFFFFFFFFFFFFFFE (-2), while UInt16 0xFFFE stays 0xFFFE. Width 0 reads nothing and gives 0.
std::uint64_t readValue(ByteReader& r, std::uint16_t type) {
    switch (dataTypeWidth(type)) {
    case 1: {
        auto v = r.u8();
        return isSigned(type) ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int8_t>(v))) : v;
    }
    case 2: {
        auto v = r.u16();
        return isSigned(type) ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(v))) : v;
    }
    case 4: {
        auto v = r.u32();
        return isSigned(type) ? static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(v))) : v;
    }
    case 8: return r.u64();
    default: return 0;
    }
}

} // namespace

// Field order is the DeviceInfo dataset order and must match decodeDeviceInfo. vendorExtensionDesc
// sits between the vendor version and the functional mode.
std::vector<std::uint8_t> encodeDeviceInfo(const DeviceInfo& d) {
    ByteWriter w;
    w.u16(d.standardVersion);
    w.u32(d.vendorExtensionId);
    w.u16(d.vendorExtensionVersion);
    w.ptpString(d.vendorExtensionDesc);
    w.u16(d.functionalMode);
    w.u16Array(d.operationsSupported);
    w.u16Array(d.eventsSupported);
    w.u16Array(d.devicePropertiesSupported);
    w.u16Array(d.captureFormats);
    w.u16Array(d.imageFormats);
    w.ptpString(d.manufacturer);
    w.ptpString(d.model);
    w.ptpString(d.deviceVersion);
    w.ptpString(d.serialNumber);
    return std::move(w).take();
}

std::optional<DeviceInfo> decodeDeviceInfo(std::span<const std::uint8_t> data) {
    ByteReader r(data);
    DeviceInfo d;
    d.standardVersion = r.u16();
    d.vendorExtensionId = r.u32();
    d.vendorExtensionVersion = r.u16();
    d.vendorExtensionDesc = r.ptpString();
    d.functionalMode = r.u16();
    d.operationsSupported = r.u16Array();
    d.eventsSupported = r.u16Array();
    d.devicePropertiesSupported = r.u16Array();
    d.captureFormats = r.u16Array();
    d.imageFormats = r.u16Array();
    d.manufacturer = r.ptpString();
    d.model = r.ptpString();
    d.deviceVersion = r.ptpString();
    d.serialNumber = r.ptpString();
    // ok() is checked once, after the last string. Bytes left after the serial number are ignored.
    if (!r.ok()) return std::nullopt;
    return d;
}

// Three u16 codes, two u64 byte counts, a u32 image count, then description and volume label as
// PTP strings.
std::vector<std::uint8_t> encodeStorageInfo(const StorageInfo& s) {
    ByteWriter w;
    w.u16(s.storageType);
    w.u16(s.filesystemType);
    w.u16(s.accessCapability);
    w.u64(s.maxCapacity);
    w.u64(s.freeSpaceInBytes);
    w.u32(s.freeSpaceInImages);
    w.ptpString(s.storageDescription);
    w.ptpString(s.volumeLabel);
    return std::move(w).take();
}

std::optional<StorageInfo> decodeStorageInfo(std::span<const std::uint8_t> data) {
    ByteReader r(data);
    StorageInfo s;
    s.storageType = r.u16();
    s.filesystemType = r.u16();
    s.accessCapability = r.u16();
    s.maxCapacity = r.u64();
    s.freeSpaceInBytes = r.u64();
    s.freeSpaceInImages = r.u32();
    s.storageDescription = r.ptpString();
    s.volumeLabel = r.ptpString();
    if (!r.ok()) return std::nullopt;
    return s;
}

// Fifteen fixed-width fields, then four PTP strings; decodeObjectInfo reads the same sequence.
std::vector<std::uint8_t> encodeObjectInfo(const ObjectInfo& o) {
    ByteWriter w;
    w.u32(o.storageId);
    w.u16(o.objectFormat);
    w.u16(o.protectionStatus);
    w.u32(o.objectCompressedSize);
    w.u16(o.thumbFormat);
    w.u32(o.thumbCompressedSize);
    w.u32(o.thumbPixWidth);
    w.u32(o.thumbPixHeight);
    w.u32(o.imagePixWidth);
    w.u32(o.imagePixHeight);
    w.u32(o.imageBitDepth);
    w.u32(o.parentObject);
    w.u16(o.associationType);
    w.u32(o.associationDesc);
    w.u32(o.sequenceNumber);
    w.ptpString(o.filename);
    w.ptpString(o.captureDate);
    w.ptpString(o.modificationDate);
    w.ptpString(o.keywords);
    return std::move(w).take();
}

std::optional<ObjectInfo> decodeObjectInfo(std::span<const std::uint8_t> data) {
    ByteReader r(data);
    ObjectInfo o;
    o.storageId = r.u32();
    o.objectFormat = r.u16();
    o.protectionStatus = r.u16();
    o.objectCompressedSize = r.u32();
    o.thumbFormat = r.u16();
    o.thumbCompressedSize = r.u32();
    o.thumbPixWidth = r.u32();
    o.thumbPixHeight = r.u32();
    o.imagePixWidth = r.u32();
    o.imagePixHeight = r.u32();
    o.imageBitDepth = r.u32();
    o.parentObject = r.u32();
    o.associationType = r.u16();
    o.associationDesc = r.u32();
    o.sequenceNumber = r.u32();
    o.filename = r.ptpString();
    o.captureDate = r.ptpString();
    o.modificationDate = r.ptpString();
    o.keywords = r.ptpString();
    if (!r.ok()) return std::nullopt;
    return o;
}

std::vector<std::uint8_t> encodeExtDeviceInfo(const ExtDeviceInfo& e) {
    ByteWriter w;
    w.u16(e.version);
    w.u16Array(e.propertyCodes);
    w.u16Array(e.controlCodes);
    return std::move(w).take();
}

std::optional<ExtDeviceInfo> decodeExtDeviceInfo(std::span<const std::uint8_t> data) {
    ByteReader r(data);
    ExtDeviceInfo e;
    e.version = r.u16();
    e.propertyCodes = r.u16Array();
    if (!r.ok()) return std::nullopt;
    // The second list is optional: older cameras send only the first.
    if (r.remaining() >= 4) e.controlCodes = r.u16Array();
    // With 1 to 3 bytes left, too few for a count, controlCodes stays empty and those bytes are
    // ignored.
    if (!r.ok()) return std::nullopt;
    return e;
}

// String records write both texts and then form flag 0, ignoring form and the numeric fields.
// Numeric records ignore the texts.
std::vector<std::uint8_t> encodePropertyDataset(std::span<const PropertyRecord> records) {
    ByteWriter w;
    w.u32(static_cast<std::uint32_t>(records.size()));
    w.u32(0);
    for (const auto& p : records) {
        w.u16(p.code);
        w.u16(p.dataType);
        w.u8(p.getSet);
        w.u8(p.enable);
        if (p.dataType == dt::String) {
            w.ptpString(p.defaultText);
            w.ptpString(p.currentText);
            w.u8(0);
            continue;
        }
        writeValue(w, p.dataType, p.defaultValue);
        writeValue(w, p.dataType, p.currentValue);
        // The form variant picks the flag. Range writes 1 and then min, max and step. Enumeration
        // writes 2 and then two u16-counted lists. monostate writes 0.
        if (const auto* range = std::get_if<PropertyRecord::Range>(&p.form)) {
            w.u8(1);
            writeValue(w, p.dataType, range->min);
            writeValue(w, p.dataType, range->max);
            writeValue(w, p.dataType, range->step);
        } else if (const auto* e = std::get_if<PropertyRecord::Enumeration>(&p.form)) {
            w.u8(2);
            // Counts are narrowed to u16, so each list must hold at most 65535 values to
            // round-trip.
            w.u16(static_cast<std::uint16_t>(e->offered.size()));
            for (auto v : e->offered) writeValue(w, p.dataType, v);
            w.u16(static_cast<std::uint16_t>(e->settable.size()));
            for (auto v : e->settable) writeValue(w, p.dataType, v);
        } else {
            w.u8(0);
        }
    }
    return std::move(w).take();
}

// A short read, an unknown numeric type or an unknown form flag makes the whole result nullopt, so
// no partial list is returned.
std::optional<std::vector<PropertyRecord>> decodePropertyDataset(std::span<const std::uint8_t> data) {
    ByteReader r(data);
    const std::uint32_t count = r.u32();
    // The reserved u32 is skipped without checking that it is 0.
    r.skip(4);
    if (!r.ok()) return std::nullopt;
    std::vector<PropertyRecord> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        PropertyRecord p;
        p.code = r.u16();
        p.dataType = r.u16();
        p.getSet = r.u8();
        p.enable = r.u8();
        // Stops here before a dataType that may come from a short read chooses a branch.
        if (!r.ok()) return std::nullopt;
        if (p.dataType == dt::String) {
            p.defaultText = r.ptpString();
            p.currentText = r.ptpString();
            r.u8(); // form flag, no form for strings
        } else {
            // Width 0 here means an unknown type code. Its values cannot be sized, so the start of
            // the next record cannot be found.
            if (dataTypeWidth(p.dataType) == 0) return std::nullopt;
            p.defaultValue = readValue(r, p.dataType);
            p.currentValue = readValue(r, p.dataType);
            switch (r.u8()) {
            case 0: break;
            case 1: {
                PropertyRecord::Range range;
                range.min = readValue(r, p.dataType);
                range.max = readValue(r, p.dataType);
                range.step = readValue(r, p.dataType);
                p.form = range;
                break;
            }
            case 2: {
                PropertyRecord::Enumeration e;
                const std::uint16_t offered = r.u16();
                // Both loops also stop once the reader fails, so a large count in a short dataset
                // ends early, and the ok() check below then rejects the record.
                for (std::uint16_t k = 0; k < offered && r.ok(); ++k) e.offered.push_back(readValue(r, p.dataType));
                const std::uint16_t settable = r.u16();
                for (std::uint16_t k = 0; k < settable && r.ok(); ++k) e.settable.push_back(readValue(r, p.dataType));
                p.form = std::move(e);
                break;
            }
            default: return std::nullopt;
            }
        }
        // Covers every read in either branch, including the string texts and the discarded form
        // flag.
        if (!r.ok()) return std::nullopt;
        out.push_back(std::move(p));
    }
    return out;
}

// Unlike the property dataset, there is no reserved u32: the count, then handle, code, type and
// value for each element.
std::vector<std::uint8_t> encodeObjectPropList(std::span<const ObjectPropElement> elements) {
    ByteWriter w;
    w.u32(static_cast<std::uint32_t>(elements.size()));
    for (const auto& e : elements) {
        w.u32(e.handle);
        w.u16(e.propertyCode);
        w.u16(e.dataType);
        // Strings are written as PTP strings and ignore number. Other types write number in their
        // width and ignore text.
        if (e.dataType == dt::String)
            w.ptpString(e.text);
        else
            writeValue(w, e.dataType, e.number);
    }
    return std::move(w).take();
}

// Each value is read in the width given by its own element's dataType, so one list can mix strings
// and numbers.
std::optional<std::vector<ObjectPropElement>> decodeObjectPropList(std::span<const std::uint8_t> data) {
    ByteReader r(data);
    const std::uint32_t count = r.u32();
    if (!r.ok()) return std::nullopt;
    std::vector<ObjectPropElement> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        ObjectPropElement e;
        e.handle = r.u32();
        e.propertyCode = r.u16();
        e.dataType = r.u16();
        if (!r.ok()) return std::nullopt;
        // An unknown type code ends decoding, because the value's width, and so the start of the
        // next element, is unknown.
        if (e.dataType == dt::String)
            e.text = r.ptpString();
        else if (dataTypeWidth(e.dataType) != 0)
            e.number = readValue(r, e.dataType);
        else
            return std::nullopt;
        if (!r.ok()) return std::nullopt;
        out.push_back(std::move(e));
    }
    return out;
}

// text is used only for dt::String, and number only for the other types. The bytes equal one
// ObjectPropList element's value without its handle, code and type.
std::vector<std::uint8_t> encodePropValue(std::uint16_t dataType, std::uint64_t number, std::u16string_view text) {
    ByteWriter w;
    if (dataType == dt::String)
        w.ptpString(text);
    else
        writeValue(w, dataType, number);
    return std::move(w).take();
}

// A u32 count, then each value: {5, 7} gives 12 bytes, 02 00 00 00 05 00 00 00 07 00 00 00.
std::vector<std::uint8_t> encodeU32Array(std::span<const std::uint32_t> values) {
    ByteWriter w;
    w.u32Array(values);
    return std::move(w).take();
}

// Returns nullopt when the reader reports failure. Bytes after the array are not checked.
std::optional<std::vector<std::uint32_t>> decodeU32Array(std::span<const std::uint8_t> data) {
    ByteReader r(data);
    auto values = r.u32Array();
    if (!r.ok()) return std::nullopt;
    return values;
}

} // namespace ptpip
