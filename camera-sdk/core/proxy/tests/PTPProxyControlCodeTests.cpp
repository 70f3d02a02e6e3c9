/*
 * Checks how the PTP proxy turns SDK requests into camera operations, against a fake connection
 * that records every call. Packed operation results are converted into pairs that name a property,
 * command or control code. SDK property setters must send the right control or property code with
 * the base value type, and must refuse values outside the camera's lists or ranges.
 * ExecuteControlCode is checked against the extension codes the camera lists and against
 * restricted remote control, which reading a 0xD264 record with value 1 switches on. Each test
 * builds a ProxyFixture, primes the fake, clears the recorded calls and compares what was sent
 * through the sent() projection.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "camera-sdk/core/proxy/PTPDecoderTable.hpp"
#include "camera-sdk/core/proxy/PTPSetterTable.hpp"
#include "camera-sdk/core/proxy/tests/PTPDatasetBuilder.hpp"
#include "camera-sdk/core/proxy/tests/TestCoreSupport.hpp"

using namespace DZSDK;

namespace {

using Pair = PTPOperationResultCode;
// Shorthands for the operation kinds a PTPOperationResultCode pair carries; each expected pair
// below is written as {kind, number}.
constexpr std::uint32_t kProperty = Pair::kSetDeviceProperty;
constexpr std::uint32_t kCommand = Pair::kSendCommand;
constexpr std::uint32_t kControl = Pair::kExecuteControlCode;

// One recorded outgoing call reduced to its operation name, first parameter (the PTP code), value
// type and value, so whole call sequences compare with == and print on failure.
struct Sent {
    std::string op;
    std::uint32_t code;
    std::uint32_t type;
    std::uint64_t value;
    bool operator==(const Sent&) const = default;
};

// Prints codes in hex so a failing EXPECT_EQ shows them as the tables list them; the stream is
// left in hex after this call.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << s.op << std::hex << "{0x" << s.code << ", type 0x" << s.type << ", " << s.value << "}";
}

// Projects the fake connection's call log into Sent records, keeping call order.
std::vector<Sent> sent(const FakeDeviceConnection& connection) {
    std::vector<Sent> out;
    for (const auto& call : connection.calls) {
        // A call without parameters has no code to compare, so it is left out.
        if (call.params.empty()) continue;
        out.push_back({call.op, call.params[0], call.type, call.value});
    }
    return out;
}

// The camera lists these extension codes.
void listExtensionCodes(ProxyFixture& f, const std::vector<std::uint16_t>& codes) {
    // Builds the extended device info as a u16 of 0, a u32 count and one u16 per code, then has
    // the proxy read it, because ExecuteControlCode refuses codes missing from this list.
    PTPDatasetBuilder b;
    b.u16(0).u32(static_cast<std::uint32_t>(codes.size()));
    for (auto code : codes) b.u16(code);
    f.connection.extDeviceInfo = b.bytes();
    ASSERT_EQ(f.proxy->RefExtDeviceInfo(), 0u);
    // Clearing the log afterwards leaves only the test's own calls for sent() to compare.
    f.connection.calls.clear();
}

// A property ready for SetProperty: enable flag 1 marks it settable, and the type carries whatever
// form bit the caller picks; the setters send the type without that bit.
DzDeviceProperty property(std::uint32_t code, std::uint32_t type, std::uint64_t value) {
    DzDeviceProperty p;
    p.SetCode(code);
    p.SetValueType(type);
    p.SetPropertyEnableFlag(1);
    p.SetCurrentValue(value);
    return p;
}

// Copies the values byte for byte into a buffer the caller sized with Alloc; three uint16 values
// need 6 bytes.
template <class T>
void putValues(std::uint8_t* out, const std::vector<T>& values) {
    std::memcpy(out, values.data(), values.size() * sizeof(T));
}

// --- Operation results ----------------------------------------------------------

TEST(PTPProxyOperationResults, ControlCodesNameTheCallsThatSendThem) {
    // The low 16 bits of each packed code are a control code and the high 16 bits are treated as
    // the operation; among the values tried here and in the next test, only 0x9207 and 0x9205
    // convert.
    struct Case {
        std::uint32_t packed;
        std::vector<Pair> expected;
    };
    const Case cases[] = {
        {0x9207D301, {{kCommand, 19}}},                          // PowerOff
        {0x9207D2C2, {{kCommand, 0}, {kProperty, 0x500}}},       // Release, its button S2
        {0x9207D2C1, {{kProperty, 0x1}}},                        // S1 only as a button
        {0x9207D2C3, {{kProperty, 0x2}}},                        // AEL button
        {0x9207D2E2, {{kCommand, 4}, {kCommand, 5}}},            // both formats
        {0x9207D312, {{kCommand, 0x8001}}},
        {0x9207D2DD, {{kControl, 0xD2DD}}},                      // ZoomOperation, executed directly
        {0x9205D2EC, {{kControl, 0xD2EC}}},                      // the control table is asked first
        {0x9205D20E, {{kProperty, 0x703}}},                      // otherwise a property code
    };
    ProxyFixture f;
    for (const auto& c : cases) {
        // count starts at 9, a value no case expects, so the test shows that the conversion
        // overwrites it with the number of pairs written.
        Pair results[PTPProxy::kMaxOperationResultCodes] = {};
        std::uint32_t count = 9;
        ASSERT_TRUE(f.proxy->ConvertPTPCodeToDZSDKCode(c.packed, results, count)) << std::hex << c.packed;
        // Only the first count entries are compared, and their order matters: 0x9207D2C2 must give
        // the command pair before the S2 property pair.
        EXPECT_EQ(std::vector<Pair>(results, results + count), c.expected) << std::hex << c.packed;
    }
}

TEST(PTPProxyOperationResults, UnknownCodesAndOtherOperationsNameNothing) {
    ProxyFixture f;
    Pair results[PTPProxy::kMaxOperationResultCodes] = {};
    // 0xD2C4 is not a known control code and 0 is no code at all; 0x9220 and 0x0000 are operations
    // that convert nothing, even with the PowerOff code 0xD301.
    for (std::uint32_t packed : {0x9207D2C4u, 0x92070000u, 0x9220D301u, 0x0000D301u}) {
        std::uint32_t count = 9;
        EXPECT_FALSE(f.proxy->ConvertPTPCodeToDZSDKCode(packed, results, count)) << std::hex << packed;
        // A failed conversion also resets count to 0, so a caller never reads stale pairs.
        EXPECT_EQ(count, 0u);
    }
    // Control code 0 maps to no pairs through the unpacked entry point as well.
    EXPECT_TRUE(f.proxy->ConvertPTPSDIControlCodeToDZSDKCodes(0).empty());
}

TEST(PTPProxyOperationResults, NeverMoreThanTwoPairs) {
    ProxyFixture f;
    // Walks all 65536 control codes, so any table row yielding more pairs than the caller's fixed
    // results array holds fails here.
    for (std::uint32_t code = 0; code <= 0xFFFF; ++code) {
        ASSERT_LE(f.proxy->ConvertPTPSDIControlCodeToDZSDKCodes(static_cast<std::uint16_t>(code)).size(),
                  PTPProxy::kMaxOperationResultCodes);
    }
}

// --- Setters of their own ----------------------------------------------------------

TEST(PTPProxySetters, ButtonsPressAndReleaseTheirControlCodes) {
    ProxyFixture f;
    DzDeviceProperty latest;
    struct Case {
        std::uint32_t sdk;
        std::uint32_t control;
    };
    // Each button's SDK code maps to its own control code: 0x2 to 0xD2C3, 0x3 to 0xD2C9 and 0x5 to
    // 0xD2D9.
    for (const Case c : {Case{0x2, 0xD2C3}, Case{0x3, 0xD2C9}, Case{0x5, 0xD2D9}}) {
        // The log is cleared per case so each comparison sees only that button's two calls.
        f.connection.calls.clear();
        auto press = property(c.sdk, DzDataType_UInt16 | DzDataType_ArrayBit, 2);
        auto release = property(c.sdk, DzDataType_UInt16 | DzDataType_ArrayBit, 1);
        auto other = property(c.sdk, DzDataType_UInt16 | DzDataType_ArrayBit, 3);
        EXPECT_EQ(f.proxy->SetProperty(&press, &latest), 0u);
        EXPECT_EQ(f.proxy->SetProperty(&release, &latest), 0u);
        // Values other than press (2) and release (1) return 0x8401 and send nothing, as the
        // two-entry expectation below shows.
        EXPECT_EQ(f.proxy->SetProperty(&other, &latest), 0x8401u);
        // The array bit is dropped from the sent type: UInt16 | ArrayBit goes out as UInt16.
        EXPECT_EQ(sent(f.connection), (std::vector<Sent>{{"SendCommand", c.control, DzDataType_UInt16, 2},
                                                         {"SendCommand", c.control, DzDataType_UInt16, 1}}))
            << std::hex << c.sdk;
    }
}

TEST(PTPProxySetters, ControlValuesCarryThePropertysValueAndType) {
    ProxyFixture f;
    DzDeviceProperty latest;
    // -3 is held in the 64-bit value in two's complement; the setter has to pass it on unchanged,
    // not turn it into a positive number.
    auto nearFar = property(0x11F, DzDataType_Int16 | DzDataType_RangeBit, static_cast<std::uint64_t>(-3));
    EXPECT_EQ(f.proxy->SetProperty(&nearFar, &latest), 0u);
    auto slot = property(0x135, DzDataType_UInt8 | DzDataType_ArrayBit, 4);
    EXPECT_EQ(f.proxy->SetProperty(&slot, &latest), 0u);
    // Both setters use SendCommand with their control codes (0x11F to 0xD2D1, 0x135 to 0xD2EA) and
    // the base type without its form bit.
    EXPECT_EQ(sent(f.connection),
              (std::vector<Sent>{{"SendCommand", 0xD2D1, DzDataType_Int16, static_cast<std::uint64_t>(-3)},
                                 {"SendCommand", 0xD2EA, DzDataType_UInt8, 4}}));
}

TEST(PTPProxySetters, RestrictedRemoteControlHoldsSettersBack) {
    ProxyFixture f;
    PTPDatasetBuilder d;
    // One record: count 1, a zero u32, then code 0xD264 of PTP type 2 (one byte), get/set 1,
    // enable 1, default 0, current 1 and no form; value 1 with enable set turns restricted remote
    // control on.
    d.u32(1).u32(0).u16(0xD264).u16(2).u8(1).u8(1).u8(0).u8(1).u8(0);
    f.connection.propertyDataset = d.bytes();
    PTPPropertyList list;
    ASSERT_EQ(f.proxy->GetAllProperties(1, &list, nullptr), 0u);
    f.connection.calls.clear();

    DzDeviceProperty latest;
    auto press = property(0x2, DzDataType_UInt16 | DzDataType_ArrayBit, 2);
    // Under restriction, a setter whose control code has not been allowed returns 0x8402 without
    // sending.
    EXPECT_EQ(f.proxy->SetProperty(&press, &latest), 0x8402u);
    // Allowing 0xD2C3, the control code behind SDK 0x2, lets the same press through, and exactly
    // one call goes out.
    f.proxy->AddControlCodeRestrictionInfo(0xD2C3);
    EXPECT_EQ(f.proxy->SetProperty(&press, &latest), 0u);
    EXPECT_EQ(sent(f.connection).size(), 1u);
}

TEST(PTPProxySetters, AFMFHoldPressesToggleTheHoldThatModeChangesRenew) {
    ProxyFixture f;
    DzDeviceProperty latest;
    // A press followed by a release on SDK 0x120 switches the hold on.
    auto press = property(0x120, DzDataType_UInt16 | DzDataType_ArrayBit, 2);
    auto release = property(0x120, DzDataType_UInt16 | DzDataType_ArrayBit, 1);
    ASSERT_EQ(f.proxy->SetProperty(&press, &latest), 0u);
    ASSERT_EQ(f.proxy->SetProperty(&release, &latest), 0u);

    // With the hold on, a change of exposure program mode renews it.
    auto modeRecord = [&](std::uint16_t mode) {
        PTPDatasetBuilder d;
        // A single 0x500E record of PTP type 4 (two bytes) with the mode as its current value and
        // no form.
        d.u32(1).u32(0).u16(0x500E).u16(4).u8(1).u8(1).u16(0).u16(mode).u8(0);
        f.connection.propertyDataset = d.bytes();
        PTPPropertyList list;
        return f.proxy->GetAllProperties(1, &list, nullptr);
    };
    f.connection.calls.clear();
    ASSERT_EQ(modeRecord(3), 0u);
    // Reading a new mode while the hold is on sends two commands to renew it; only their number is
    // checked, not their codes.
    EXPECT_EQ(f.connection.callsOf("SendCommand").size(), 2u);

    // A second press turns the hold off: no renewal any more.
    ASSERT_EQ(f.proxy->SetProperty(&press, &latest), 0u);
    f.connection.calls.clear();
    ASSERT_EQ(modeRecord(4), 0u);
    EXPECT_TRUE(f.connection.callsOf("SendCommand").empty());
}

TEST(PTPProxySetters, EnumerationSettersSendOnlyListedValues) {
    ProxyFixture f;
    // The camera's copy: offered {1, 2, 3}, settable {1, 2}.
    auto latest = property(0x502, DzDataType_UInt16 | DzDataType_ArrayBit, 1);
    // Alloc(6, 4, 0) gives 6 bytes for three offered uint16 values and 4 bytes for two settable
    // ones.
    latest.Alloc(6, 4, 0);
    putValues<std::uint16_t>(latest.GetValues(), {1, 2, 3});
    putValues<std::uint16_t>(latest.GetDisplayValues(), {1, 2});

    auto three = property(0x502, DzDataType_UInt16 | DzDataType_ArrayBit, 3);
    // 3 is offered but not settable, and the settable list decides, so it is refused with 0x8401.
    EXPECT_EQ(f.proxy->SetProperty(&three, &latest), 0x8401u);
    auto two = property(0x502, DzDataType_UInt16 | DzDataType_ArrayBit, 2);
    EXPECT_EQ(f.proxy->SetProperty(&two, &latest), 0u);
    // SDK 0x502 goes out as a property set of 0xD23A, not as a control code.
    EXPECT_EQ(sent(f.connection), (std::vector<Sent>{{"SetProperty", 0xD23A, DzDataType_UInt16, 2}}));

    // Without a settable list the offered values decide.
    auto offeredOnly = property(0x506, DzDataType_UInt16 | DzDataType_ArrayBit, 1);
    // No display-value bytes are allocated, so the setter falls back to the offered list {1, 7}.
    offeredOnly.Alloc(4, 0, 0);
    putValues<std::uint16_t>(offeredOnly.GetValues(), {1, 7});
    auto seven = property(0x506, DzDataType_UInt16 | DzDataType_ArrayBit, 7);
    auto eight = property(0x506, DzDataType_UInt16 | DzDataType_ArrayBit, 8);
    EXPECT_EQ(f.proxy->SetProperty(&eight, &offeredOnly), 0x8401u);
    EXPECT_EQ(f.proxy->SetProperty(&seven, &offeredOnly), 0u);
    // Index 1 because the 0xD23A call above is the first SetProperty call; the refused 8 sent
    // nothing.
    EXPECT_EQ(f.connection.callsOf("SetProperty").at(1).params[0], 0xD268u);

    // A camera that lists nothing gets the value as it is.
    DzDeviceProperty bare = property(0x501, DzDataType_UInt8 | DzDataType_ArrayBit, 9);
    // The property serves as its own latest copy with no values allocated, so 9 is sent unchecked
    // as 0xD239.
    EXPECT_EQ(f.proxy->SetProperty(&bare, &bare), 0u);
    EXPECT_EQ(f.connection.callsOf("SetProperty").at(2).params[0], 0xD239u);
}

TEST(PTPProxySetters, RangeSettersKeepInsideTheCamerasRange) {
    ProxyFixture f;
    auto latest = property(0x71B, DzDataType_UInt32 | DzDataType_RangeBit, 10);
    // 12 bytes hold three uint32 values, read as minimum 10, maximum 100 and step 10.
    latest.Alloc(12, 0, 0);
    putValues<std::uint32_t>(latest.GetValues(), {10, 100, 10});
    // 9 and 101 lie just outside; 100, the maximum itself, is accepted below, so both bounds are
    // inclusive.
    for (std::uint64_t outside : {9u, 101u}) {
        auto v = property(0x71B, DzDataType_UInt32 | DzDataType_RangeBit, outside);
        EXPECT_EQ(f.proxy->SetProperty(&v, &latest), 0x8401u) << outside;
    }
    auto inside = property(0x71B, DzDataType_UInt32 | DzDataType_RangeBit, 100);
    EXPECT_EQ(f.proxy->SetProperty(&inside, &latest), 0u);
    EXPECT_EQ(sent(f.connection), (std::vector<Sent>{{"SetProperty", 0xD26C, DzDataType_UInt32, 100}}));
}

TEST(PTPProxySetters, SignedRangesCompareAsSigned) {
    ProxyFixture f;
    auto latest = property(0x71B, DzDataType_UInt32 | DzDataType_RangeBit, 0);
    latest.Alloc(12, 0, 0);
    // An unsigned range up to 0xFFFFFFFF: read as signed, its maximum would be -1 and the top
    // value would be refused.
    putValues<std::uint32_t>(latest.GetValues(), {0, 0xFFFFFFFF, 1});
    auto top = property(0x71B, DzDataType_UInt32 | DzDataType_RangeBit, 0xFFFFFFFF);
    // The top value passes, so an unsigned type is compared unsigned.
    EXPECT_EQ(f.proxy->SetProperty(&top, &latest), 0u);

    // A signed range through the generic range setter.
    auto signedLatest = property(0x71B, DzDataType_Int16 | DzDataType_RangeBit, 0);
    signedLatest.Alloc(6, 0, 0);
    putValues<std::int16_t>(signedLatest.GetValues(), {-5, 5, 1});
    // This setter takes no latest copy, so the range {-5, 5, 1} is put into the proxy's local
    // property list for it to check against.
    f.proxy->UpdateLocalDevPropList(&signedLatest);
    auto minusThree = property(0x71B, DzDataType_Int16 | DzDataType_RangeBit, static_cast<std::uint64_t>(-3));
    auto minusSix = property(0x71B, DzDataType_Int16 | DzDataType_RangeBit, static_cast<std::uint64_t>(-6));
    EXPECT_EQ(f.proxy->SetDevicePropertyCommonRange(&minusThree, 0xD26C, DzDataType_Int16), 0u);
    // -6 is below -5 and is refused; compared as unsigned 64-bit values, both -3 and -6 would
    // exceed 5.
    EXPECT_EQ(f.proxy->SetDevicePropertyCommonRange(&minusSix, 0xD26C, DzDataType_Int16), 0x8401u);
}

TEST(PTPProxySetters, EverySetterMatchesItsDecoder) {
    // A setter that sends a PTP property writes the code its decoder reads,
    // in the decoder's value type.
    for (std::uint32_t sdk = 0; sdk < 0x1000; ++sdk) {
        const PTPSetterRow* setter = findPTPSetterRow(sdk);
        if (!setter) continue;
        if (setter->kind != PTPSetterKind::enumeration && setter->kind != PTPSetterKind::range) continue;
        const PTPDecoderRow* decoder = findPTPDecoderRow(setter->ptpCode);
        ASSERT_NE(decoder, nullptr) << setter->setter;
        // The round trip must land on the same SDK code, so a value read back is reported under
        // the code that set it.
        EXPECT_EQ(decoder->sdkCode, sdk) << setter->setter;
        // Masking with 0x1FFF compares only the low bits of the decoder's type, leaving out the
        // form bits that the setter row does not hold.
        EXPECT_EQ(decoder->dataType & 0x1FFF, setter->dataType) << setter->setter;
    }
}

// --- ExecuteControlCode --------------------------------------------------------------

TEST(PTPProxyExecuteControlCode, SendsListedCodesWithTheirValueAndType) {
    ProxyFixture f;
    // Only codes in this list may be executed; anything else is refused before sending.
    listExtensionCodes(f, {0xD2DD, 0xD314});
    PTPPropertyList changed;

    // The request holds code, value, value type and text; with type Int8, -1 goes out as Int8.
    PTPControlCodeRequest zoom{0xD2DD, static_cast<std::uint64_t>(-1), DzDataType_Int8, {}};
    EXPECT_EQ(f.proxy->ExecuteControlCode(zoom, &changed), 0u);
    // Type 0 falls back to UInt16 in the sent call.
    PTPControlCodeRequest plain{0xD2DD, 2, 0, {}};
    EXPECT_EQ(f.proxy->ExecuteControlCode(plain, &changed), 0u);
    EXPECT_EQ(sent(f.connection),
              (std::vector<Sent>{{"SendCommand", 0xD2DD, DzDataType_Int8, static_cast<std::uint64_t>(-1)},
                                 {"SendCommand", 0xD2DD, DzDataType_UInt16, 2}}));

    // Text goes as a PTP string whose count holds the terminator.
    PTPControlCodeRequest folder{0xD314, 0, DzDataType_STR, {'A', 'B', 0}};
    EXPECT_EQ(f.proxy->ExecuteControlCode(folder, &changed), 0u);
    // String requests are recorded under their own operation name, and the value holds the byte
    // length of the PTP string.
    const auto call = f.connection.callsOf("SendCommandSTR").at(0);
    EXPECT_EQ(call.params[0], 0xD314u);
    EXPECT_EQ(call.value, 7u);  // count byte and three units
    // None of these requests reports changed properties.
    EXPECT_TRUE(changed.empty());
}

TEST(PTPProxyExecuteControlCode, RefusesWhatTheCameraDoesNotOffer) {
    ProxyFixture f;
    listExtensionCodes(f, {0xD2DD});
    struct Case {
        std::uint32_t code;
        std::uint64_t value;
        DzError expected;
    };
    // 0xD2EF is known but not listed and gets 0x8003; code 0, a code wider than 16 bits, the
    // cancel-contents-transfer request and a release with value 2 are refused with 0x8401.
    for (const Case c : {Case{0xD2EF, 1, 0x8003}, Case{0, 1, 0x8401}, Case{0x1D2DD, 1, 0x8401},
                         Case{PTPControlCodeRequest::kCancelContentsTransfer, 1, 0x8401},
                         Case{PTPControlCodeRequest::kRelease, 2, 0x8401}}) {
        PTPControlCodeRequest request{c.code, c.value, 0, {}};
        EXPECT_EQ(f.proxy->ExecuteControlCode(request, nullptr), c.expected) << std::hex << c.code;
    }
    // No case reaches the connection.
    EXPECT_TRUE(f.connection.calls.empty());
}

TEST(PTPProxyExecuteControlCode, RestrictedRemoteControlAllowsOnlyItsCodes) {
    ProxyFixture f;
    listExtensionCodes(f, {0xD2DD, 0xD2EF});
    PTPDatasetBuilder d;
    // Same restriction record as above: 0xD264 with current 1 and enable 1.
    d.u32(1).u32(0).u16(0xD264).u16(2).u8(1).u8(1).u8(0).u8(1).u8(0);
    f.connection.propertyDataset = d.bytes();
    PTPPropertyList list;
    ASSERT_EQ(f.proxy->GetAllProperties(1, &list, nullptr), 0u);
    // The camera lists both codes, but under restriction only 0xD2EF is allowed.
    f.proxy->AddControlCodeRestrictionInfo(0xD2EF);
    f.connection.calls.clear();

    PTPControlCodeRequest zoom{0xD2DD, 1, 0, {}};
    // Listed but not allowed gives 0x8402, and nothing is sent.
    EXPECT_EQ(f.proxy->ExecuteControlCode(zoom, nullptr), 0x8402u);
    PTPControlCodeRequest focus{0xD2EF, 1, 0, {}};
    EXPECT_EQ(f.proxy->ExecuteControlCode(focus, nullptr), 0u);
    EXPECT_EQ(sent(f.connection), (std::vector<Sent>{{"SendCommand", 0xD2EF, DzDataType_UInt16, 1}}));
}

TEST(PTPProxyExecuteControlCode, ReleaseAndShutterButtonsReportTheButtons) {
    ProxyFixture f;
    listExtensionCodes(f, {0xD2C1, 0xD2C2});
    // S1 and S2 are created so that the button codes have properties to report.
    f.proxy->CreateDevicePropertyS1();
    f.proxy->CreateDevicePropertyS2();

    PTPPropertyList changed;
    PTPControlCodeRequest halfPress{0xD2C1, 2, 0, {}};
    // A half press (0xD2C1, value 2) reports S1 pressed (2) and S2 released (1).
    ASSERT_EQ(f.proxy->ExecuteControlCode(halfPress, &changed), 0u);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[0]->GetCode(), 0x1u);
    EXPECT_EQ(changed[0]->GetCurrentValue(), 2u);
    EXPECT_EQ(changed[1]->GetCode(), 0x500u);
    EXPECT_EQ(changed[1]->GetCurrentValue(), 1u);

    changed.clear();
    PTPControlCodeRequest release{PTPControlCodeRequest::kRelease, 1, 0, {}};
    // The release request with value 1 sends 0xD2C2 with value 2.
    ASSERT_EQ(f.proxy->ExecuteControlCode(release, &changed), 0u);
    ASSERT_EQ(changed.size(), 2u);
    EXPECT_EQ(changed[1]->GetCurrentValue(), 2u);  // S2 pressed with S1 held

    changed.clear();
    // Value 0 releases both buttons: 0xD2C2 is sent before 0xD2C1, the reverse of pressing, and
    // both report 1.
    release.value = 0;
    ASSERT_EQ(f.proxy->ExecuteControlCode(release, &changed), 0u);
    EXPECT_EQ(changed[0]->GetCurrentValue(), 1u);
    EXPECT_EQ(changed[1]->GetCurrentValue(), 1u);
    EXPECT_EQ(sent(f.connection), (std::vector<Sent>{{"SendCommand", 0xD2C1, DzDataType_UInt16, 2},
                                                     {"SendCommand", 0xD2C2, DzDataType_UInt16, 2},
                                                     {"SendCommand", 0xD2C2, DzDataType_UInt16, 1},
                                                     {"SendCommand", 0xD2C1, DzDataType_UInt16, 1}}));
}

TEST(PTPProxyExecuteControlCode, AFailedSendReportsNoButtons) {
    ProxyFixture f;
    listExtensionCodes(f, {0xD2C1});
    f.proxy->CreateDevicePropertyS1();
    // The fake answers 0xD2C1 with 0x8205; ExecuteControlCode passes that code back and reports no
    // button state.
    f.connection.sendResults[0xD2C1] = 0x8205;
    PTPPropertyList changed;
    PTPControlCodeRequest halfPress{0xD2C1, 2, 0, {}};
    EXPECT_EQ(f.proxy->ExecuteControlCode(halfPress, &changed), 0x8205u);
    EXPECT_TRUE(changed.empty());
}

}  // namespace
