/*
 * Round-trips the PTP datasets (device, object, storage and extended device info, property
 * records, object property lists, values and handle arrays) through their encoders and decoders.
 * It pins a few byte offsets so that a change in field order shows up. Each decoder is also fed
 * cut or tampered bytes and must answer nothing.
 */
#include "plugins/ptp-ip/wire/ByteWriter.hpp"
#include "plugins/ptp-ip/wire/PtpCodes.hpp"
#include "plugins/ptp-ip/wire/PtpDatasets.hpp"

#include <gtest/gtest.h>

using namespace ptpip;

TEST(PtpDatasets, DeviceInfoLayoutAndRoundTrip) {
    DeviceInfo d;
    d.vendorExtensionId = kVendorExtensionId;
    d.vendorExtensionVersion = 300;
    d.vendorExtensionDesc = u"vuva";
    d.operationsSupported = {op::GetDeviceInfo, op::SetRemoteSdkInfo};
    d.manufacturer = u"Vuva";
    d.model = u"VCE-7M4";
    d.serialNumber = std::u16string(32, u'0');
    const auto bytes = encodeDeviceInfo(d);
    // The vendor extension description sits at byte 8 and the operations
    // array right after the functional mode.
    EXPECT_EQ(bytes[8], 5);
    // The offset 21 is the 8 bytes before the description, its count byte, five UTF-16 units (four
    // letters and a terminator), and then the 2-byte functional mode.
    const std::size_t ops = 11 + 2 * 5;
    // The operations count is a 32-bit value, 2 here. The first 16-bit code therefore starts at
    // ops + 4.
    EXPECT_EQ(bytes[ops], 2);
    EXPECT_EQ(bytes[ops + 4] | (bytes[ops + 5] << 8), op::GetDeviceInfo);
    EXPECT_EQ(decodeDeviceInfo(bytes), d);
    // Truncations every 7 bytes, starting with an empty input, must all be refused.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 7)
        EXPECT_FALSE(decodeDeviceInfo(std::span(bytes).first(cut))) << cut;
}

TEST(PtpDatasets, ObjectAndStorageInfoRoundTrip) {
    ObjectInfo o;
    o.storageId = kStorageId;
    o.objectFormat = fmt::ExifJpeg;
    o.objectCompressedSize = 1234;
    o.parentObject = 0x80000001;
    o.filename = u"DSC00001.JPG";
    o.captureDate = u"20240501T101500";
    EXPECT_EQ(decodeObjectInfo(encodeObjectInfo(o)), o);
    StorageInfo s;
    s.maxCapacity = 64ULL << 30;
    s.volumeLabel = u"CARD1";
    EXPECT_EQ(decodeStorageInfo(encodeStorageInfo(s)), s);
}

TEST(PtpDatasets, ExtDeviceInfoWithOneOrTwoLists) {
    ExtDeviceInfo e{300, {prop::BatteryLevel, prop::BatteryRemain}, {ctrl::PowerOff}};
    EXPECT_EQ(decodeExtDeviceInfo(encodeExtDeviceInfo(e)), e);
    // A dataset is built by hand with only the version and one property list, and no control list
    // after it.
    ByteWriter w;
    w.u16(300);
    const std::uint16_t codes[] = {0xD20E};
    w.u16Array(codes);
    auto oneList = decodeExtDeviceInfo(w.data());
    ASSERT_TRUE(oneList);
    EXPECT_EQ(oneList->propertyCodes.size(), 1u);
    // A missing second list decodes as empty instead of failing.
    EXPECT_TRUE(oneList->controlCodes.empty());
}

TEST(PtpDatasets, PropertyDatasetLayout) {
    PropertyRecord level;
    level.code = prop::BatteryLevel;
    level.dataType = dt::UInt8;
    level.enable = 1;
    level.currentValue = 7;
    level.form = PropertyRecord::Enumeration{{1, 2, 3}, {}};
    PropertyRecord remain;
    remain.code = prop::BatteryRemain;
    remain.dataType = dt::Int16;
    // This stores all 64 bits set. The equality after decoding holds only if the Int16 value -1
    // comes back sign-extended to that same pattern.
    remain.currentValue = static_cast<std::uint64_t>(-1);
    remain.form = PropertyRecord::Range{0, 100, 1};
    PropertyRecord version;
    version.code = prop::SoftwareVersion;
    version.dataType = dt::String;
    version.currentText = u"1.00";
    const std::vector<PropertyRecord> records{level, remain, version};
    const auto bytes = encodePropertyDataset(records);
    // The first record starts at byte 8, so the record count occupies the first eight bytes.
    EXPECT_EQ(bytes[0], 3);
    // First record: code, type, get/set, enable, default, current at byte 7 of the record.
    EXPECT_EQ(bytes[8] | (bytes[9] << 8), prop::BatteryLevel);
    // The current value sits after code (2), type (2), get/set (1), enable (1) and a 1-byte UInt8
    // default, which gives 2+2+1+1+1 = 7.
    EXPECT_EQ(bytes[8 + 7], 7);
    auto decoded = decodePropertyDataset(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, records);
}

TEST(PtpDatasets, PropertyDatasetRejectsBrokenRecords) {
    PropertyRecord p;
    p.code = 0xD218;
    p.dataType = dt::Int16;
    auto bytes = encodePropertyDataset(std::vector<PropertyRecord>{p});
    auto unknownType = bytes;
    // Byte 10 is the first record's data type (8 count bytes plus the 2-byte code). It is replaced
    // with a type the decoder refuses.
    unknownType[10] = 9;
    EXPECT_FALSE(decodePropertyDataset(unknownType));
    auto badForm = bytes;
    // The final byte is set to 3, a value the decoder does not take as a valid form.
    badForm.back() = 3;
    EXPECT_FALSE(decodePropertyDataset(badForm));
    auto countTooHigh = bytes;
    // The count now promises a second record that the bytes do not contain.
    countTooHigh[0] = 2;
    EXPECT_FALSE(decodePropertyDataset(countTooHigh));
}

TEST(PtpDatasets, ObjectPropListOfFolders) {
    const std::vector<ObjectPropElement> folders{
        {0x80000001, objprop::ObjectFileName, dt::String, 0, u"2024-05-01"},
        {0x80000002, objprop::ObjectFileName, dt::String, 0, u"2024-05-02"},
    };
    const auto bytes = encodeObjectPropList(folders);
    // Each element: handle, code, type, then an 11-unit string: 9 + 2 * 11 bytes.
    EXPECT_EQ(bytes.size(), 4u + 2 * (8 + 1 + 22));
    EXPECT_EQ(decodeObjectPropList(bytes), folders);
    // Dropping just the last byte cuts the second string's terminator, so the whole list is
    // refused.
    EXPECT_FALSE(decodeObjectPropList(std::span(bytes).first(bytes.size() - 1)));
}

TEST(PtpDatasets, PropValuesAndHandleArrays) {
    // The value's width follows the data type, not its magnitude.
    EXPECT_EQ(encodePropValue(dt::UInt64, 0x1'0000'0000ULL).size(), 8u);
    EXPECT_EQ(encodePropValue(dt::UInt32, 6000).size(), 4u);
    const std::vector<std::uint32_t> handles{1, 2, 3};
    EXPECT_EQ(decodeU32Array(encodeU32Array(handles)), handles);
    // The count claims 9 handles but only one follows, so the array is refused.
    const std::vector<std::uint8_t> lying{9, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_FALSE(decodeU32Array(lying));
}
