/*
 * Covers the proxy's connection-level calls: version reporting, the connect sequence, the remote
 * SDK information block, vendor-code-version parameters, disconnect, device-info parsing and
 * code-table conversion. Each ProxyFixture owns a fake connection that records calls in order and
 * can be given datasets, lengths and results per call. The shared releaseCalls and releaseAnswer
 * observe and steer the release that DisConnect performs. Device info has to be read through
 * RefDeviceInfo before SetRemoteSDKInfo or the operation checks can see the camera's operation
 * list.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "camera-sdk/core/proxy/tests/PTPDatasetBuilder.hpp"
#include "camera-sdk/core/proxy/tests/TestCoreSupport.hpp"

using namespace DZSDK;

namespace {

using Ops = std::vector<std::string>;

TEST(PTPProxyConnection, ReportsVersion300) {
    ProxyFixture f;
    std::uint32_t version = 0;
    // A fresh proxy reports version 300.
    EXPECT_EQ(f.proxy->RefProxyVersion(version), 0u);
    EXPECT_EQ(version, 300u);
}

TEST(PTPProxyConnection, ConnectSequenceReachesTheConnectionInOrder) {
    ProxyFixture f;
    f.connection.deviceInfo = makeDeviceInfo({0x1001, 0x9214}, "VCE-7M4", "00000000000000000000000012345678");
    PTPDatasetBuilder ext;
    // The extended info is a leading 16-bit value and then a 16-bit array of codes, which
    // IsExistSDIExtDeviceCode later searches.
    ext.u16(0x200).array16({0xD2C1, 0xD2C2});
    f.connection.extDeviceInfo = ext.bytes();

    int context = 0;
    auto sink = [](void*, std::uint16_t, std::uint32_t, std::uint32_t, std::uint32_t) {};
    f.proxy->SetEventHandler(&context, sink);
    LjCoreSettings settings{};
    f.proxy->GetCoreSettings(&settings, 1);
    // SetVenderCodeVersion and SetModelInfo stay inside the proxy and do not appear among the
    // recorded operations.
    EXPECT_EQ(f.proxy->SetVenderCodeVersion(310), 0u);
    char model[256] = "VCE-7M4";
    f.proxy->SetModelInfo(model, 0);
    EXPECT_EQ(f.proxy->RefDeviceInfo(), 0u);
    EXPECT_EQ(f.proxy->RefExtDeviceInfo(), 0u);
    EXPECT_EQ(f.proxy->SetRemoteSDKInfo(), 0u);

    EXPECT_EQ(f.connection.ops(), (Ops{"SetEventHandler", "GetCoreSettings", "RefDeviceInfo", "RefExtDeviceInfo",
                                       "SetRemoteSDKInfo"}));
    EXPECT_EQ(f.connection.eventContext, &context);
    EXPECT_NE(f.connection.eventHandler, nullptr);
    // The second GetCoreSettings argument, 1, is forwarded as the call's value, and the fake fills
    // propertyInterval with 1000.
    EXPECT_EQ(f.connection.callsOf("GetCoreSettings")[0].value, 1u);
    EXPECT_EQ(settings.propertyInterval, 1000u);
    EXPECT_TRUE(f.proxy->IsExistSDIExtDeviceCode(0xD2C2));
}

TEST(PTPProxyConnection, RemoteSDKInformationBlockIsByteExact) {
    ProxyFixture f;
    f.connection.deviceInfo = makeDeviceInfo({0x9214}, "M", "S");
    f.proxy->RefDeviceInfo();
    f.connection.remoteSDKInfoResult = 0x8704;

    // The block passed to the connection is still recorded although the call answers 0x8704.
    EXPECT_EQ(f.proxy->SetRemoteSDKInfo(), 0x8704u);  // the connection's result, unchanged
    // The block is a 16-bit entry count followed by three 12-byte entries, each a 16-bit id, a
    // 16-bit length of 8 and eight data bytes: 2 + 3 × 12 = 38 bytes.
    const std::vector<std::uint8_t> expected{
        0x03, 0x00,                                      // three entries
        0x01, 0x00, 0x08, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
        0x02, 0x00, 0x08, 0x00, 0x02, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // kind 0xFF02
        0x03, 0x00, 0x08, 0x00, 0x00, 14, 5, 1, 0x00, 0x00, 0x00, 0x00,          // version 14.5.1
    };
    EXPECT_EQ(f.connection.remoteSDKInfo, expected);
}

TEST(PTPProxyConnection, RemoteSDKInformationWithoutAReadableVersionCarriesZeros) {
    ProxyFixture f;
    // With an OS info source giving 0xFF02 and a version of 0, the third entry's eight data bytes,
    // 30 to 37, are all zero.
    f.proxy->SetOsInfoSource([] { return DzOsInfo{0xFF02, 0}; });
    f.connection.deviceInfo = makeDeviceInfo({0x9214}, "M", "S");
    f.proxy->RefDeviceInfo();
    f.proxy->SetRemoteSDKInfo();
    ASSERT_EQ(f.connection.remoteSDKInfo.size(), 38u);
    for (int i = 30; i < 38; ++i) EXPECT_EQ(f.connection.remoteSDKInfo[i], 0) << i;
}

TEST(PTPProxyConnection, RemoteSDKInformationIsNotSentToACameraWithoutTheOperation) {
    ProxyFixture f;
    // Without operation 0x9214 in the device info, SetRemoteSDKInfo succeeds without calling the
    // connection.
    f.connection.deviceInfo = makeDeviceInfo({0x1001}, "M", "S");
    f.proxy->RefDeviceInfo();
    f.connection.calls.clear();
    EXPECT_EQ(f.proxy->SetRemoteSDKInfo(), 0u);
    EXPECT_TRUE(f.connection.calls.empty());
}

TEST(PTPProxyConnection, VendorCodeVersionDecidesTheSecondParameter) {
    struct Case {
        std::int32_t version;
        std::uint32_t count;
    };
    // Versions below 310 send one parameter, and 310 or above send two with the second always 1,
    // on the property read, the command and the property write alike; the read keeps kind 1 and a
    // 16384-byte buffer.
    for (const Case c : {Case{0, 1}, Case{309, 1}, Case{310, 2}, Case{400, 2}}) {
        ProxyFixture f;
        f.proxy->SetVenderCodeVersion(c.version);
        PTPPropertyList list;
        f.proxy->GetAllProperties(1, &list, nullptr);
        f.proxy->SendCommand(19, 1, nullptr);
        f.proxy->SetPropertyDevice(0xD20E, DzDataType_UInt16, 3);
        for (const auto& call : f.connection.calls) {
            ASSERT_EQ(call.count, c.count) << call.op << " version " << c.version;
            if (c.count == 2) {
                EXPECT_EQ(call.params[1], 1u) << call.op;
            }
        }
        const auto read = f.connection.callsOf("GetAllProperties");
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].params[0], 1u);  // the read kind, unchanged
        EXPECT_EQ(read[0].value, 16384u);
        EXPECT_EQ(f.connection.callsOf("SendCommand")[0].params[0], 0xD301u);
        EXPECT_EQ(f.connection.callsOf("SetProperty")[0].params[0], 0xD20Eu);
    }
}

TEST(PTPProxyConnection, DisConnectReleasesOnceAndThenAnswersGenericUnknown) {
    ProxyFixture f;
    // The first DisConnect releases the connection once and clears it; a second one answers 0x8000
    // without another release.
    EXPECT_EQ(f.proxy->DisConnect(), 0u);
    EXPECT_EQ(f.proxy->GetConnection(), nullptr);
    EXPECT_EQ(f.proxy->DisConnect(), 0x8000u);
    EXPECT_EQ(releaseCalls, 1);

    // Without a connection the forwarding calls do nothing and the card
    // calls answer Adaptor_Unknown.
    f.connection.calls.clear();
    f.proxy->SetEventHandler(nullptr, nullptr);
    f.proxy->SetCancelReceiveRetry();
    f.proxy->GetCoreSettings(nullptr, 1);
    EXPECT_TRUE(f.connection.calls.empty());
    EXPECT_EQ(f.proxy->SetContentsTransferMode(1), 0x8700u);
    PTPPropertyList list;
    // GetAllProperties answers 0x8000 here, unlike the 0x8700 of SetContentsTransferMode.
    EXPECT_EQ(f.proxy->GetAllProperties(0, &list, nullptr), 0x8000u);
}

TEST(PTPProxyConnection, AReleaseThatFailsKeepsTheConnection) {
    ProxyFixture f;
    // A failed release answers 0x8203 and keeps the connection, so later calls still reach it.
    releaseAnswer = false;
    EXPECT_EQ(f.proxy->DisConnect(), 0x8203u);
    EXPECT_EQ(f.proxy->GetConnection(), &f.connection);
    f.proxy->SetCancelReceiveRetry();
    EXPECT_EQ(f.connection.ops(), Ops{"SetCancelReceiveRetry"});
}

TEST(PTPProxyConnection, DisConnectWithNoticeSendsItBeforeTheRelease) {
    ProxyFixture f;
    // With notice, 0xD2C5 with value 1 is the first call, made before the release clears the
    // connection.
    EXPECT_EQ(f.proxy->DisConnect(true), 0u);
    ASSERT_EQ(f.connection.callsOf("SendCommand").size(), 1u);
    EXPECT_EQ(f.connection.calls[0].params[0], 0xD2C5u);
    EXPECT_EQ(f.connection.calls[0].value, 1u);
    EXPECT_EQ(f.proxy->GetConnection(), nullptr);

    // Without notice nothing is sent at all.
    ProxyFixture quiet;
    EXPECT_EQ(quiet.proxy->DisConnect(false), 0u);  // a successful release is a success
    EXPECT_TRUE(quiet.connection.calls.empty());
}

TEST(PTPProxyDeviceInfo, KeepsOperationsModelNameAndBodySerialNumber) {
    ProxyFixture f;
    // The answer's serial is 32 characters, of which only the last eight are kept.
    f.connection.deviceInfo = makeDeviceInfo({0x1001, 0x9214}, "VCE-7M4", "ABCDEFGHIJKLMNOPQRSTUVWX12345678");
    ASSERT_EQ(f.proxy->RefDeviceInfo(), 0u);
    EXPECT_TRUE(f.proxy->IsExistOperationCode(0x9214));
    EXPECT_FALSE(f.proxy->IsExistOperationCode(0x9215));

    // The serial comes back as a count byte of 9, for eight characters and the NUL, then 16-bit
    // little-endian units: 1 + 9 × 2 = 19 bytes.
    std::uint8_t serial[19];
    f.proxy->GetBodySerialNumber(serial);
    EXPECT_EQ(serial[0], 9);
    const char expected[] = "12345678";
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(serial[1 + 2 * i], expected[i]);
        EXPECT_EQ(serial[2 + 2 * i], 0);
    }
    EXPECT_EQ(serial[17], 0);  // the NUL
    EXPECT_EQ(serial[18], 0);

    // A 64-byte buffer is refused untouched; the field needs 65 bytes, one count byte and 32
    // two-byte units.
    std::uint8_t small[64];
    std::memset(small, 0xAA, sizeof small);
    f.proxy->GetModelName(small, sizeof small);
    for (std::uint8_t b : small) ASSERT_EQ(b, 0xAA);

    std::uint8_t model[65];
    std::memset(model, 0xAA, sizeof model);
    // For seven characters the count is 8, 'V' sits at byte 1 and '4' at byte 13, the low byte of
    // the seventh unit; bytes 17 and 64 read 0.
    f.proxy->GetModelName(model, sizeof model);
    EXPECT_EQ(model[0], 8);  // seven characters and the NUL
    EXPECT_EQ(model[1], 'V');
    EXPECT_EQ(model[13], '4');
    EXPECT_EQ(model[17], 0);
    EXPECT_EQ(model[64], 0);
}

TEST(PTPProxyDeviceInfo, ALongModelNameIsCutToItsField) {
    ProxyFixture f;
    // A 60-character name is cut so that the count byte reads 32 and byte 63, the low byte of the
    // 32nd unit, is still 'M'.
    f.connection.deviceInfo = makeDeviceInfo({0x9214}, std::string(60, 'M'), "S");
    f.proxy->RefDeviceInfo();
    std::uint8_t model[65];
    f.proxy->GetModelName(model, sizeof model);
    EXPECT_EQ(model[0], 32);
    EXPECT_EQ(model[63], 'M');
}

TEST(PTPProxyDeviceInfo, FailuresAndEmptyAnswersKeepNothing) {
    ProxyFixture f;
    f.connection.deviceInfo = makeDeviceInfo({0x9214}, "M", "S");
    // A failing read returns its result and keeps no operation list.
    f.connection.deviceInfoResult = 0x8702;
    EXPECT_EQ(f.proxy->RefDeviceInfo(), 0x8702u);
    EXPECT_FALSE(f.proxy->IsExistOperationCode(0x9214));

    f.connection.deviceInfoResult = 0;
    // A negative length counts as an empty answer: the call succeeds but keeps nothing.
    f.connection.deviceInfoLength = -5;
    EXPECT_EQ(f.proxy->RefDeviceInfo(), 0u);
    EXPECT_FALSE(f.proxy->IsExistOperationCode(0x9214));

    // A length beyond the bytes would have the parser read past them; the
    // fake reports fewer bytes than the dataset has: the parse stops there.
    f.connection.deviceInfoLength = 12;
    EXPECT_EQ(f.proxy->RefDeviceInfo(), 0u);
    EXPECT_FALSE(f.proxy->IsExistOperationCode(0x9214));
}

TEST(PTPProxyDeviceInfo, RemoteControlRestrictionGatesOperations) {
    ProxyFixture f;
    EXPECT_TRUE(f.proxy->CanExecuteOperationCode(0x9207));  // no 0x9239: always

    f.connection.deviceInfo = makeDeviceInfo({0x9239}, "M", "S");
    f.proxy->RefDeviceInfo();
    EXPECT_TRUE(f.proxy->CanExecuteOperationCode(0x9207));  // restriction off

    // Turn the restriction on through the property that carries it.
    PTPDatasetBuilder d;
    d.u32(1).u32(0).u16(0xD264).u16(2).u8(1).u8(1).u8(0).u8(1).u8(0);
    f.connection.propertyDataset = d.bytes();
    PTPPropertyList list;
    ASSERT_EQ(f.proxy->GetAllProperties(0, &list, nullptr), 0u);
    ASSERT_TRUE(f.proxy->GetForceEnableFlag());

    // With the flag on, 0x9207 is refused while 0x9232 stays allowed; adding 0x9207 to the allowed
    // operations lifts the refusal until the list is cleared.
    EXPECT_FALSE(f.proxy->CanExecuteOperationCode(0x9207));
    EXPECT_TRUE(f.proxy->CanExecuteOperationCode(0x9232));
    f.proxy->AddOperationCodeRestrictionInfo(0x9207);
    EXPECT_TRUE(f.proxy->CanExecuteOperationCode(0x9207));
    f.proxy->ClearOperationCodeRestrictionInfo();
    EXPECT_FALSE(f.proxy->CanExecuteOperationCode(0x9207));
}

TEST(PTPProxyDeviceInfo, ConvertsEventCodesThroughTheCodeTable) {
    ProxyFixture f;
    std::uint32_t sdk = 0;
    EXPECT_TRUE(f.proxy->ConvertPTPDevicePropertyToDZSDKDevicePropertyCode(0xD040, sdk));
    EXPECT_EQ(sdk, 0x751u);
    // An unknown code returns false and sets the output to 0xFFFFFFFF.
    EXPECT_FALSE(f.proxy->ConvertPTPDevicePropertyToDZSDKDevicePropertyCode(0x1234, sdk));
    EXPECT_EQ(sdk, 0xFFFFFFFFu);

    PTPOperationResultCode results[2] = {};
    std::uint32_t count = 7;
    // 0x9205D20E carries 0x9205 in its high half and 0xD20E, the PTP code of 0x703, in its low
    // half, giving one result of kind 2; 0x9220 gives none and resets the count to 0.
    EXPECT_TRUE(f.proxy->ConvertPTPCodeToDZSDKCode(0x9205D20E, results, count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(results[0].kind, 2u);
    EXPECT_EQ(results[0].code, 0x703u);
    EXPECT_FALSE(f.proxy->ConvertPTPCodeToDZSDKCode(0x9220D20E, results, count));
    EXPECT_EQ(count, 0u);

    std::uint32_t ptp = 0;
    EXPECT_TRUE(f.proxy->ConvertDevicePropertyCode(static_cast<DzDevicePropertyCode>(0x751), ptp));
    EXPECT_EQ(ptp, 0xD040u);
    std::uint64_t first = 9, second = 9;
    // For 0x726 GetDPMinMaxVal returns false and leaves its outputs alone, while 0x703 gives 4 as
    // the first value.
    EXPECT_FALSE(f.proxy->GetDPMinMaxVal(0x726, first, second));
    EXPECT_EQ(first, 9u);
    EXPECT_TRUE(f.proxy->GetDPMinMaxVal(0x703, first, second));
    EXPECT_EQ(first, 4u);
}

}  // namespace
