/*
 * Checks that datasets built by the network plug-in's ptpip encoders read back correctly through
 * PTPProxy3_0. Each test stores encoded bytes in a field of the fixture's fake connection, such as
 * deviceInfo, propertyDataset, propList, handles or propValues. It then calls the proxy method
 * that reads that field and checks the decoded values.
 */
#include <gtest/gtest.h>

#include "camera-sdk/core/proxy/tests/TestCoreSupport.hpp"
#include "plugins/ptp-ip/wire/PtpDatasets.hpp"

using namespace DZSDK;

// The datasets as our network plug-in and simulated camera encode them must
// read back through the proxy exactly.
namespace {

TEST(PTPProxyWireCompatibility, DeviceInformation) {
    ptpip::DeviceInfo info;
    info.vendorExtensionId = 0x11;
    info.vendorExtensionDesc = u"Vuva";
    info.operationsSupported = {0x1001, 0x9214, 0x9239};
    info.eventsSupported = {0xC201};
    info.manufacturer = u"Vuva";
    info.model = u"VCE-7M4";
    info.deviceVersion = u"1.00";
    info.serialNumber = u"000000000000000012345678";
    ProxyFixture f;
    f.connection.deviceInfo = ptpip::encodeDeviceInfo(info);
    ASSERT_EQ(f.proxy->RefDeviceInfo(), 0u);
    EXPECT_TRUE(f.proxy->IsExistOperationCode(0x9214));
    EXPECT_TRUE(f.proxy->IsExistOperationCode(0x9239));
    // The expectations imply that GetModelName writes a length-prefixed string. The first byte, 8,
    // is the model's seven characters plus a terminator. The characters follow as two-byte units,
    // so the seventh character's low byte sits at 1 + 2×6 = 13.
    std::uint8_t model[65];
    f.proxy->GetModelName(model, sizeof model);
    EXPECT_EQ(model[0], 8);
    EXPECT_EQ(model[13], '4');

    // Codes from both propertyCodes and controlCodes must become findable through the same
    // IsExistSDIExtDeviceCode query.
    ptpip::ExtDeviceInfo ext;
    ext.version = 0x200;
    ext.propertyCodes = {0xD20E, 0xD218};
    ext.controlCodes = {0xD301, 0xD2C1};
    f.connection.extDeviceInfo = ptpip::encodeExtDeviceInfo(ext);
    ASSERT_EQ(f.proxy->RefExtDeviceInfo(), 0u);
    EXPECT_TRUE(f.proxy->IsExistSDIExtDeviceCode(0xD218));
    EXPECT_TRUE(f.proxy->IsExistSDIExtDeviceCode(0xD2C1));
}

// The proxy reports its own codes and converted values, not the wire ones. So list[1] reads
// 0x10002 rather than the raw 12, while the all-ones value of list[0] passes through unchanged.
TEST(PTPProxyWireCompatibility, PropertyDataset) {
    std::vector<ptpip::PropertyRecord> records(4);
    records[0] = {0xD218, 3, 0, 1, 0, 0xFFFFFFFFFFFFFFFFull, {}, {}, ptpip::PropertyRecord::Range{0, 100, 1}};
    records[1] = {0xD20E, 2, 0, 1, 0, 12, {}, {}, ptpip::PropertyRecord::Range{0, 255, 1}};
    records[2] = {0xD040, 0xFFFF, 0, 1, 0, 0, u"", u"2.01", {}};
    records[3] = {0x5010, 4, 1, 1, 0, 0x20, {}, {}, ptpip::PropertyRecord::Enumeration{{0x10, 0x20, 0x30}, {0x10, 0x20}}};
    ProxyFixture f;
    f.connection.propertyDataset = ptpip::encodePropertyDataset(records);
    PTPPropertyList list;
    ASSERT_EQ(f.proxy->GetAllProperties(0, &list, nullptr), 0u);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->GetCode(), 0x702u);
    EXPECT_EQ(list[0]->GetCurrentValue(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(list[1]->GetCode(), 0x703u);
    EXPECT_EQ(list[1]->GetCurrentValue(), 0x10002u);
    EXPECT_EQ(list[2]->GetCode(), 0x751u);
    // The string "2.01" has four characters plus a terminator, which gives the leading count of 5.
    EXPECT_EQ(list[2]->GetCurrentStr()[0], 5u);
    // The three enumeration values give 6 and the two display values give 4, which is two bytes
    // per entry.
    EXPECT_EQ(list[3]->GetValueSize(), 6u);
    EXPECT_EQ(list[3]->GetDisplayValueSize(), 4u);
}

TEST(PTPProxyWireCompatibility, CardListing) {
    ProxyFixture f;
    std::vector<ptpip::ObjectPropElement> folders = {
        {0x10, 0xDC07, 0xFFFF, 0, u"2024-05-03"},
        {0x11, 0xDC07, 0xFFFF, 0, u"2024-05-04"},
    };
    f.connection.propList.bytes = ptpip::encodeObjectPropList(folders);
    PTPFolderInfoList list;
    ASSERT_EQ(f.proxy->GetDateFolderList(0, &list), 0u);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[1]->GetFolderName(), "2024-05-04");

    const std::vector<std::uint32_t> handles = {0x101, 0x102};
    f.connection.handles.bytes = ptpip::encodeU32Array(handles);
    std::uint32_t* out = nullptr;
    std::uint32_t count = 0;
    // GetContentsList allocates the handle array and hands ownership to the caller, so the
    // unique_ptr of an array frees it with delete[].
    ASSERT_EQ(f.proxy->GetContentsList(0x10001, 0x10, &out, &count), 0u);
    std::unique_ptr<std::uint32_t[]> owned(out);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(out[1], 0x102u);

    f.connection.propValues[0xDC07] = {ptpip::encodePropValue(0xFFFF, 0, u"DSC00001.ARW"), {}, 0};
    // The size 5000000000 is beyond 32 bits, so the check shows the size stays 64-bit from the
    // wire to GetContentSize.
    f.connection.propValues[0xDC04] = {ptpip::encodePropValue(8, 5000000000ull), {}, 0};
    f.connection.propValues[0xDC08] = {ptpip::encodePropValue(0xFFFF, 0, u"20240503T101112"), {}, 0};
    f.connection.propValues[0xDC87] = {ptpip::encodePropValue(6, 6000), {}, 0};
    f.connection.propValues[0xDC88] = {ptpip::encodePropValue(6, 4000), {}, 0};
    DzMtpContentsInfo info;
    ASSERT_EQ(f.proxy->GetContentsInfo(0x101, &info, 0), 0u);
    EXPECT_STREQ(info.GetFileName(), "DSC00001.ARW");
    EXPECT_EQ(info.GetContentSize(), 5000000000ull);
    EXPECT_STREQ(info.GetCreationDate(), "20240503T101112");
    EXPECT_EQ(info.GetWidth(), 6000u);
    EXPECT_EQ(info.GetHeight(), 4000u);
}

}  // namespace
