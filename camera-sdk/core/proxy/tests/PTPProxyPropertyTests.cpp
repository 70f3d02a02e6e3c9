/*
 * Checks how GetAllProperties turns a camera property dataset into SDK properties, using datasets
 * built record by record and fed through a fake connection. PropertyDataset writes a header of
 * record count and a zero u32, then records of code, PTP type, get/set, enable, default and
 * current value, each followed by a form. PropertyFixture installs those bytes on the connection
 * and collects the decoded list. The tests cover code and type mapping, forms, enable flags, and
 * how errors and truncated datasets stop the walk while keeping earlier properties. They also
 * cover decoders that translate values or keep proxy state, the S1/S2 and live-view extras,
 * releasing values, the local property list and property logging.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "camera-sdk/core/LjLogUtil.hpp"
#include "camera-sdk/core/proxy/tests/PTPDatasetBuilder.hpp"
#include "camera-sdk/core/proxy/tests/TestCoreSupport.hpp"

using namespace DZSDK;

namespace {

// Builds a property dataset record by record.
class PropertyDataset {
public:
    // A numeric record: code, PTP type, get/set, enable, default and current
    // of the type's width; the form follows with range() or enumeration().
    PropertyDataset& record(std::uint16_t code, std::uint16_t type, std::uint8_t getSet, std::uint8_t enable,
                            std::uint64_t current) {
        // Each record raises the count the header will carry unless claimCount overrides it; the
        // default is written as zero in the type's width.
        ++count_;
        body_.u16(code).u16(type).u8(getSet).u8(enable).raw(0, width(type)).raw(current, width(type));
        // The type is remembered so range() and enumeration() write their values in the same
        // width.
        type_ = type;
        return *this;
    }
    PropertyDataset& noForm() {
        // Form flag 0: no range or list follows.
        body_.u8(0);
        return *this;
    }
    PropertyDataset& range(std::uint64_t min, std::uint64_t max, std::uint64_t step) {
        // Form flag 1 with minimum, maximum and step; for a UINT8 record that is 3 bytes after the
        // flag.
        body_.u8(1).raw(min, width(type_)).raw(max, width(type_)).raw(step, width(type_));
        return *this;
    }
    PropertyDataset& enumeration(const std::vector<std::uint64_t>& offered, const std::vector<std::uint64_t>& settable) {
        // Form flag 2, then a u16 count and the offered values, then a u16 count and the settable
        // values; UINT16 with {0x10, 0x20, 0x30} and {0x10} takes 1 + 2 + 6 + 2 + 2 = 13 bytes.
        body_.u8(2).u16(static_cast<std::uint16_t>(offered.size()));
        for (auto v : offered) body_.raw(v, width(type_));
        body_.u16(static_cast<std::uint16_t>(settable.size()));
        for (auto v : settable) body_.raw(v, width(type_));
        return *this;
    }
    PropertyDataset& text(std::uint16_t code, std::uint8_t getSet, std::uint8_t enable, const std::string& current) {
        ++count_;
        // Text records use type 0xFFFF, an empty default string, the current string and a zero
        // form flag, none of them sized by width().
        body_.u16(code).u16(0xFFFF).u8(getSet).u8(enable).str("").str(current).u8(0);
        return *this;
    }
    PropertyDataset& rawBytes(const std::vector<std::uint8_t>& bytes) {
        // Written as given, for malformed forms or partial records that the walk must reject.
        for (auto b : bytes) body_.u8(b);
        return *this;
    }
    PropertyDataset& claimCount(std::uint32_t count) {
        // Overrides the header count so a dataset can claim more records than it holds.
        claimed_ = count;
        return *this;
    }

    std::vector<std::uint8_t> bytes() const {
        PTPDatasetBuilder b;
        // Header: the record count, a zero u32, then the records.
        b.u32(claimed_.value_or(count_)).u32(0);
        auto out = b.bytes();
        out.insert(out.end(), body_.bytes().begin(), body_.bytes().end());
        return out;
    }

    // PTP type numbers up to 2 are one byte wide, up to 4 two, up to 6 four, and larger ones
    // eight; UINT16 (4) is 2 bytes and type 8 is 8 bytes.
    static int width(std::uint16_t type) { return type <= 2 ? 1 : type <= 4 ? 2 : type <= 6 ? 4 : 8; }

private:
    PTPDatasetBuilder body_;
    std::uint32_t count_ = 0;
    std::optional<std::uint32_t> claimed_;
    std::uint16_t type_ = 0;
};

// PTP data type numbers used by the records, matching the width() steps above.
constexpr std::uint16_t INT8 = 1, UINT8 = 2, INT16 = 3, UINT16 = 4, UINT32 = 6;

struct PropertyFixture : ProxyFixture {
    PTPPropertyList list;
    // Installs the dataset on the fake connection and decodes it into list, passing kind on
    // unchanged.
    DzError read(const PropertyDataset& dataset, std::uint32_t kind = 0) {
        connection.propertyDataset = dataset.bytes();
        return proxy->GetAllProperties(kind, &list, nullptr);
    }
    // Looks up a decoded property by SDK code and returns nullptr when the dataset produced none.
    const DzDeviceProperty* find(std::uint32_t code) const {
        for (const auto& p : list) {
            if (p->GetCode() == code) return p.get();
        }
        return nullptr;
    }
    void listExtensionCodes(const std::vector<std::uint16_t>& codes) {
        PTPDatasetBuilder ext;
        // A u16 0x200, then the codes as a u16 array, read by RefExtDeviceInfo so that decoders
        // can see which control codes the camera has.
        ext.u16(0x200).array16(codes);
        connection.extDeviceInfo = ext.bytes();
        proxy->RefExtDeviceInfo();
    }
};

std::vector<std::uint16_t> u16Values(const std::uint8_t* data, std::uint32_t bytes) {
    // bytes is a byte count, so 6 bytes give three uint16 values.
    std::vector<std::uint16_t> values(bytes / 2);
    std::memcpy(values.data(), data, bytes);
    return values;
}

TEST(PTPProxyProperties, ATextPropertyGetsItsSDKCodeAndText) {
    PropertyFixture f;
    // 0xD040 with get/set 0 becomes the SDK text property 0x751.
    ASSERT_EQ(f.read(PropertyDataset().text(0xD040, 0, 1, "2.01")), 0u);
    ASSERT_EQ(f.list.size(), 1u);
    const auto& p = *f.list[0];
    EXPECT_EQ(p.GetCode(), 0x751u);
    EXPECT_EQ(p.GetValueType(), 0xFFFFu);
    EXPECT_EQ(p.GetCurrentValue(), 0u);
    EXPECT_EQ(p.GetPropertyEnableFlag(), 2);  // get-only
    const std::uint16_t* text = p.GetCurrentStr();
    ASSERT_NE(text, nullptr);
    // The text is a PTP string: a count of 5 for the four characters of 2.01 plus the terminator,
    // then one unit per character.
    EXPECT_EQ(text[0], 5u);
    EXPECT_EQ(text[1], '2');
    EXPECT_EQ(text[4], '1');
    EXPECT_EQ(text[5], 0u);
}

TEST(PTPProxyProperties, GetOnlyRecordsAreDisplayOnly) {
    // get/set 0 maps to enable flag 2 and get/set 1 to flag 1, with the camera's enable byte at 1
    // in both cases.
    for (const auto& [getSet, expected] : {std::pair{0, 2}, std::pair{1, 1}}) {
        PropertyFixture f;
        ASSERT_EQ(f.read(PropertyDataset().record(0x5007, UINT16, getSet, 1, 280).range(100, 2200, 10)), 0u);
        ASSERT_EQ(f.list.size(), 1u);
        EXPECT_EQ(f.list[0]->GetPropertyEnableFlag(), expected) << "get/set " << getSet;
    }
}

TEST(PTPProxyProperties, GenericRangeAndEnumerationForms) {
    PropertyFixture f;
    PropertyDataset d;
    d.record(0x5007, UINT8, 1, 1, 3).range(1, 5, 1);
    d.record(0x5010, UINT16, 1, 1, 0x20).enumeration({0x10, 0x20, 0x30}, {0x10, 0x20});
    ASSERT_EQ(f.read(d), 0u);
    ASSERT_EQ(f.list.size(), 2u);

    const auto& range = *f.find(0x100);
    // The UINT8 range record comes out as type 0x4001, with minimum, maximum and step kept as
    // three bytes.
    EXPECT_EQ(range.GetValueType(), 0x4001u);
    EXPECT_EQ(range.GetCurrentValue(), 3u);
    ASSERT_EQ(range.GetValueSize(), 3u);
    EXPECT_EQ(std::vector<std::uint8_t>(range.GetValues(), range.GetValues() + 3), (std::vector<std::uint8_t>{1, 5, 1}));

    const auto& en = *f.find(0x101);
    // The UINT16 enumeration comes out as 0x2002; the offered values fill GetValues and the
    // settable ones fill the display values.
    EXPECT_EQ(en.GetValueType(), 0x2002u);
    EXPECT_EQ(en.GetValueSize(), 6u);
    EXPECT_EQ(en.GetDisplayValueSize(), 4u);  // the settable values
    EXPECT_EQ(u16Values(en.GetValues(), 6), (std::vector<std::uint16_t>{0x10, 0x20, 0x30}));
    EXPECT_EQ(u16Values(en.GetDisplayValues(), 4), (std::vector<std::uint16_t>{0x10, 0x20}));
}

TEST(PTPProxyProperties, UnknownAndSkippedCodesAddNothingAndTheWalkGoesOn) {
    PropertyFixture f;
    PropertyDataset d;
    d.record(0x1234, UINT16, 1, 1, 1).enumeration({1, 2}, {1});  // no row, no decoder
    d.record(0x5001, UINT16, 1, 1, 1).range(0, 100, 1);          // skipped
    d.record(0xD02A, UINT8, 1, 1, 1).noForm();                    // special, skipped
    d.text(0xD278, 1, 1, "rtsp");                                 // special, skipped
    d.record(0xD218, INT16, 0, 1, 80).range(0, 100, 1);
    // Of the five records only 0xD218 yields a property (SDK 0x702); the others are passed over
    // without ending the walk, so the records after them are still read.
    ASSERT_EQ(f.read(d), 0u);
    ASSERT_EQ(f.list.size(), 1u);
    EXPECT_EQ(f.list[0]->GetCode(), 0x702u);
}

TEST(PTPProxyProperties, WalkErrorsStopAndKeepWhatCameBefore) {
    struct Case {
        const char* what;
        PropertyDataset dataset;
        DzError expected;
    };
    std::vector<Case> cases;
    {
        PropertyDataset d;
        // Each dataset opens with a valid 0xD218 record, so the test can see that it survives the
        // later error.
        d.record(0xD218, INT16, 1, 1, 50).noForm();
        // A PTP type of 9 is refused with 0x8004.
        d.record(0x5005, 9, 1, 1, 0);
        cases.push_back({"data type 9", d, 0x8004});
    }
    {
        PropertyDataset d;
        d.record(0xD218, INT16, 1, 1, 50).noForm();
        // A form flag of 3 is neither none, range nor enumeration.
        d.record(0x5007, UINT16, 1, 1, 50).rawBytes({3});
        cases.push_back({"form flag 3", d, 0x8004});
    }
    {
        PropertyDataset d;
        d.record(0xD218, INT16, 1, 1, 50).noForm();
        d.record(0x5004, UINT16, 1, 1, 1).noForm();
        d.record(0xD20E, UINT8, 1, 1, 4).noForm();
        // This dataset ends the walk with 0x8001 rather than a format error.
        cases.push_back({"compression setting", d, 0x8001});
    }
    for (auto& c : cases) {
        PropertyFixture f;
        EXPECT_EQ(f.read(c.dataset), c.expected) << c.what;
        // In every case the first property is kept and nothing from the failing record on is
        // added.
        ASSERT_EQ(f.list.size(), 1u) << c.what;
        EXPECT_EQ(f.list[0]->GetCode(), 0x702u) << c.what;
    }
}

TEST(PTPProxyProperties, CountsAndListsThatRunPastTheDatasetEndTheWalk) {
    {
        // The record count claims more records than the 16 KiB dataset holds.
        PropertyFixture f;
        PropertyDataset d;
        // 0xFFFFFFFF records cannot fit in 16 KiB, so the walk runs out of bytes after the one
        // real record; only some error is expected, not a specific code.
        d.record(0xD218, INT16, 1, 1, 50).noForm().claimCount(0xFFFFFFFF);
        EXPECT_NE(f.read(d), 0u);
        ASSERT_EQ(f.list.size(), 1u);
    }
    {
        // An enumeration whose count runs past the buffer: the dataset fills
        // the 16 KiB buffer to its last byte.
        PropertyFixture f;
        PropertyDataset d;
        // Form flag 2 and an offered count of 0xFFFF, which means 131070 bytes of values, far
        // beyond the 16 KiB buffer.
        d.record(0x5010, UINT16, 1, 1, 1).rawBytes({2, 0xFF, 0xFF});
        auto bytes = d.bytes();
        // Padding to exactly 16384 bytes means the list runs into the buffer's end rather than
        // into missing data.
        bytes.resize(16384, 0xEE);
        f.connection.propertyDataset = bytes;
        EXPECT_EQ(f.proxy->GetAllProperties(0, &f.list, nullptr), 0x8701u);
        // The record whose list overflows is not added.
        EXPECT_TRUE(f.list.empty());
    }
    {
        // A text whose length byte runs past the buffer's end.
        // The first record's list pads the dataset so that the second ends
        // exactly at the buffer's end.
        PropertyFixture f;
        PropertyDataset d;
        // Sizes: header 8, record head 10, form 1 + 2 + 8177 * 2 + 2 = 16359, so the first record
        // ends at byte 16377.
        d.record(0x5010, UINT16, 1, 1, 0).enumeration(std::vector<std::uint64_t>(8177, 7), {});
        // The 7 raw bytes bring the dataset to 16384; the last one is a text length of 0xFF,
        // claiming 255 units that are not there.
        d.rawBytes(PTPDatasetBuilder().u16(0xD040).u16(0xFFFF).u8(0).u8(1).u8(0xFF).bytes()).claimCount(2);
        const auto bytes = d.bytes();
        ASSERT_EQ(bytes.size(), 16384u);
        f.connection.propertyDataset = bytes;
        EXPECT_NE(f.proxy->GetAllProperties(0, &f.list, nullptr), 0u);
        // The first record, read in full, is kept.
        EXPECT_EQ(f.list.size(), 1u);
    }
}

TEST(PTPProxyProperties, EmptyAndFailedReadsAddNothing) {
    PropertyFixture f;
    // An empty dataset decodes to success with no properties.
    EXPECT_EQ(f.read(PropertyDataset()), 0u);
    f.proxy->CreateDevicePropertyS1();
    f.proxy->CreateDevicePropertyS2();
    EXPECT_EQ(f.read(PropertyDataset()), 0u);  // an empty dataset adds not even the buttons
    // A failed property read returns the connection's error as it is and adds nothing, even though
    // a record is waiting.
    f.connection.propertyResult = 0x8204;
    EXPECT_EQ(f.read(PropertyDataset().record(0xD218, INT16, 1, 1, 5).noForm()), 0x8204u);
    EXPECT_TRUE(f.list.empty());
    PTPPropertyList* none = nullptr;
    // A null list is refused with an error.
    EXPECT_NE(f.proxy->GetAllProperties(0, none, nullptr), 0u);
}

TEST(PTPProxyProperties, ShutterButtonsFollowTheListOnlyWhenTheSessionMadeThem) {
    PropertyFixture f;
    const auto dataset = PropertyDataset().record(0xD218, INT16, 1, 1, 50).noForm();
    ASSERT_EQ(f.read(dataset), 0u);
    EXPECT_EQ(f.list.size(), 1u);  // contents transfer: no S1, no S2

    f.proxy->CreateDevicePropertyS1();
    f.proxy->CreateDevicePropertyS2();
    f.list.clear();
    ASSERT_EQ(f.read(dataset), 0u);
    // Once the session has made S1 and S2, they follow the camera's properties: S1 at index 1 and
    // S2 at index 2.
    ASSERT_EQ(f.list.size(), 3u);
    EXPECT_EQ(f.list[1]->GetCode(), 0x1u);
    EXPECT_EQ(f.list[2]->GetCode(), 0x500u);
    // S1 comes out as type 0x2002 with current value 1; S2 offers the values 1 and 2.
    EXPECT_EQ(f.list[1]->GetValueType(), 0x2002u);
    EXPECT_EQ(f.list[1]->GetCurrentValue(), 1u);
    EXPECT_EQ(u16Values(f.list[2]->GetValues(), f.list[2]->GetValueSize()), (std::vector<std::uint16_t>{1, 2}));
}

TEST(PTPProxyProperties, BatteryLevelTranslation) {
    // Levels 3, 7 and 10 come out two lower; 11, 12 and 15 come out as 0x10000 plus the level less
    // 10; 16 gives 0x10000; 1 and 2, 255, and the remaining levels tried each map to a fixed high
    // value of their own.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> table = {
        {3, 1}, {7, 5}, {10, 8}, {11, 0x10001}, {12, 0x10002}, {15, 0x10005}, {16, 0x10000},
        {1, 0xFFFFFFFD}, {2, 0xFFFFFFFD}, {255, 0xFFFFFFFE}, {0, 0xFFFFFFFF}, {17, 0xFFFFFFFF}, {254, 0xFFFFFFFF},
    };
    for (const auto& [level, expected] : table) {
        PropertyFixture f;
        ASSERT_EQ(f.read(PropertyDataset().record(0xD20E, UINT8, 0, 1, level).range(0, 255, 1)), 0u);
        ASSERT_EQ(f.list.size(), 1u);
        const auto& p = *f.list[0];
        EXPECT_EQ(p.GetCode(), 0x703u);
        EXPECT_EQ(p.GetValueType(), 0x4003u);
        EXPECT_EQ(p.GetCurrentValue(), expected) << "level " << level;
        // The camera's range form is dropped, so no values are kept.
        EXPECT_EQ(p.GetValueSize(), 0u);
    }
    // The same decoder serves the other batteries under their own codes.
    PropertyFixture f;
    PropertyDataset d;
    // The same level translation applies: 12 gives 0x10002 under SDK 0x79C, and 255 gives
    // 0xFFFFFFFE under 0x79E.
    d.record(0xD12E, UINT8, 1, 1, 12).noForm();
    d.record(0xD205, UINT8, 1, 1, 255).noForm();
    ASSERT_EQ(f.read(d), 0u);
    EXPECT_EQ(f.find(0x79C)->GetCurrentValue(), 0x10002u);
    EXPECT_EQ(f.find(0x79E)->GetCurrentValue(), 0xFFFFFFFEu);
}

TEST(PTPProxyProperties, BatteryRemainKeepsTheCameraValue) {
    PropertyFixture f;
    PropertyDataset d;
    // 0xFFFF in a signed 16-bit record is -1.
    d.record(0xD218, INT16, 0, 1, 0xFFFF).range(0, 100, 1);
    // An enable byte of 0 on the camera stays 0 in the SDK flag.
    d.record(0xD12D, INT16, 0, 0, 42).noForm();
    ASSERT_EQ(f.read(d), 0u);
    const auto& remain = *f.find(0x702);
    // The value is kept as -1 sign-extended to 64 bits, not translated, and the range form is
    // dropped.
    EXPECT_EQ(remain.GetCurrentValue(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(remain.GetValueType(), 0x5002u);
    EXPECT_EQ(remain.GetValueSize(), 0u);
    EXPECT_EQ(remain.GetPropertyEnableFlag(), 2);
    EXPECT_EQ(f.find(0x79B)->GetCurrentValue(), 42u);
    EXPECT_EQ(f.find(0x79B)->GetPropertyEnableFlag(), 0);
}

TEST(PTPProxyProperties, RemoteControlRestrictionFollowsTheCamera) {
    struct Case {
        std::uint64_t value;
        std::uint8_t enable;
        bool restricted;
    };
    PropertyFixture f;
    // Restriction is on only when the value is 1 and the enable byte is nonzero; value 2 or enable
    // 0 leaves it off. One fixture is reused, so each read must also switch the flag back off.
    for (const Case c : {Case{1, 1, true}, Case{0, 1, false}, Case{1, 0, false}, Case{1, 2, true}, Case{2, 1, false}}) {
        f.list.clear();
        ASSERT_EQ(f.read(PropertyDataset().record(0xD264, UINT8, 1, c.enable, c.value).noForm()), 0u);
        EXPECT_EQ(f.proxy->GetForceEnableFlag(), c.restricted) << c.value << "/" << int(c.enable);
        ASSERT_EQ(f.list.size(), 1u);
        EXPECT_EQ(f.list[0]->GetCode(), 0xF06u);
        EXPECT_EQ(f.list[0]->GetValueType(), 0x2001u);
        EXPECT_EQ(f.list[0]->GetCurrentValue(), c.value);
    }
}

TEST(PTPProxyProperties, SnapshotInformationSplitsItsTopBit) {
    PropertyFixture f;
    // 0xD215 carries a flag in its top bit: 0x8123 sets IsGetImageFile and leaves 0x123 as the
    // value of SDK 0x701.
    ASSERT_EQ(f.read(PropertyDataset().record(0xD215, UINT16, 0, 1, 0x8123).noForm()), 0u);
    EXPECT_TRUE(f.proxy->IsGetImageFile());
    EXPECT_EQ(f.find(0x701)->GetCurrentValue(), 0x123u);
    EXPECT_EQ(f.find(0x701)->GetValueType(), 0x4002u);
    f.list.clear();
    // Without the top bit the flag is cleared again and the value passes through.
    ASSERT_EQ(f.read(PropertyDataset().record(0xD215, UINT16, 0, 1, 0x0005).noForm()), 0u);
    EXPECT_FALSE(f.proxy->IsGetImageFile());
    EXPECT_EQ(f.find(0x701)->GetCurrentValue(), 5u);
}

TEST(PTPProxyProperties, ButtonDisplaysAreForcedSettableWhenTheCameraHasTheButton) {
    for (const bool listed : {true, false}) {
        PropertyFixture f;
        // 0xD2C3 is the button code whose presence forces the display settable.
        if (listed) f.listExtensionCodes({0xD2C3});
        // The camera reports enable 2 for 0xD217, and the flag stays 2 only when 0xD2C3 is not
        // listed.
        ASSERT_EQ(f.read(PropertyDataset().record(0xD217, UINT16, 1, 2, 7).noForm()), 0u);
        const auto& p = *f.find(0x2);
        EXPECT_EQ(p.GetPropertyEnableFlag(), listed ? 1 : 2);
        EXPECT_EQ(p.GetCurrentValue(), 0u);  // neither 1 nor 2
        EXPECT_EQ(u16Values(p.GetValues(), p.GetValueSize()), (std::vector<std::uint16_t>{1, 2}));
    }
}

TEST(PTPProxyProperties, DecodersGiveTheirCodesAndTypes) {
    struct Case {
        std::uint16_t ptp;
        std::uint16_t type;
        std::uint32_t sdk;
        std::uint32_t sdkType;
    };
    // Each case gives a PTP code with the type it is read in, plus the SDK code and type it
    // decodes to; SDK code 0 marks a code that yields no property (0xD207).
    const std::vector<Case> cases = {
        {0x5005, UINT16, 0x108, 0x2002}, {0x500E, UINT16, 0x105, 0x2003}, {0xD008, INT8, 0x732, 0x5001},
        {0xD214, UINT32, 0x704, 0x0003}, {0xD223, UINT8, 0x11E, 0x0004}, {0xD24A, UINT32, 0x70A, 0x4003},
        {0xD294, UINT8, 0x723, 0x2001}, {0xE099, INT8, 0x787, 0x3001}, {0xD207, UINT16, 0, 0},
    };
    for (const auto& c : cases) {
        PropertyFixture f;
        ASSERT_EQ(f.read(PropertyDataset().record(c.ptp, c.type, 1, 1, 1).noForm()), 0u) << std::hex << c.ptp;
        if (c.sdk == 0) {
            EXPECT_TRUE(f.list.empty()) << std::hex << c.ptp;
            continue;
        }
        ASSERT_EQ(f.list.size(), 1u) << std::hex << c.ptp;
        EXPECT_EQ(f.list[0]->GetCode(), c.sdk) << std::hex << c.ptp;
        EXPECT_EQ(f.list[0]->GetValueType(), c.sdkType) << std::hex << c.ptp;
    }
}

TEST(PTPProxyProperties, EnumerationDecodersWidenTheCameraValues) {
    PropertyFixture f;
    ASSERT_EQ(f.read(PropertyDataset().record(0x500E, UINT16, 1, 1, 0x8001).enumeration({1, 2, 0x8001}, {1})), 0u);
    const auto& p = *f.find(0x105);
    // Three UINT16 values are stored as 32-bit values in 12 bytes, and 0x8001 keeps its value when
    // widened.
    ASSERT_EQ(p.GetValueSize(), 12u);
    std::uint32_t values[3];
    std::memcpy(values, p.GetValues(), sizeof values);
    EXPECT_EQ(values[2], 0x8001u);
}

TEST(PTPProxyProperties, DecodersKeepTheStateOfTheirFeatures) {
    PropertyFixture f;
    PropertyDataset d;
    // Type 8 records are 8 bytes wide, so two offered values take 16 bytes and one settable value
    // 8.
    d.record(0xD254, 8, 1, 1, 0x100000001ull).enumeration({1, 0x100000001ull}, {1});
    d.record(0xD26B, UINT32, 0, 1, 77).range(10, 20, 2);
    d.record(0xD25E, INT8, 1, 1, 0).range(0xF9, 7, 1);
    ASSERT_EQ(f.read(d), 0u);
    // Reading 0xD254 sets the proxy's focus magnifier flag.
    EXPECT_TRUE(f.proxy->FocusMagnifierFlag());
    const auto& magnifier = *f.find(0x11D);
    EXPECT_EQ(magnifier.GetValueSize(), 16u);
    EXPECT_EQ(magnifier.GetDisplayValueSize(), 8u);
    // The proxy keeps the custom WB range's maximum, 20, while SDK 0x71A reports 0 rather than the
    // camera's 77.
    EXPECT_EQ(f.proxy->CustomWBCaptureableArea()[1], 20u);
    EXPECT_EQ(f.find(0x71A)->GetCurrentValue(), 0u);
    // The zoom speed range minimum 0xF9 is read as a signed byte, -7.
    EXPECT_EQ(f.proxy->ZoomSpeedRange()[0], -7);
    EXPECT_EQ(f.proxy->ZoomSpeedRange()[1], 7);
}

TEST(PTPProxyProperties, FocusMagnifierAddsItsLiveViewFrame) {
    PropertyFixture f;
    PropertyDataset d;
    d.record(0xD254, 8, 1, 1, 0x0000000200030004ull).enumeration({1}, {});
    f.connection.propertyDataset = d.bytes();
    PTPLiveViewPropertyList liveView;
    // With a live-view list, 0xD254 also adds live-view property 290, which holds the camera's
    // 8-byte value as it is.
    ASSERT_EQ(f.proxy->GetAllProperties(0, &f.list, &liveView), 0u);
    ASSERT_EQ(liveView.size(), 1u);
    EXPECT_EQ(liveView[0]->GetCode(), 290u);
    ASSERT_EQ(liveView[0]->GetValueSize(), 8u);
    std::uint64_t frame = 0;
    std::memcpy(&frame, liveView[0]->GetValue(), sizeof frame);
    EXPECT_EQ(frame, 0x0000000200030004ull);

    // Without a live-view list the property alone is decoded.
    PTPPropertyList again;
    // Without a live-view list the extra property is not created, and reading again still
    // succeeds.
    ASSERT_EQ(f.proxy->GetAllProperties(0, &again, nullptr), 0u);
    EXPECT_EQ(again.size(), 1u);

    // Releasing frees the live-view value buffer.
    f.proxy->ReleaseDeviceProperties(&f.list, &liveView);
    EXPECT_EQ(liveView[0]->GetValue(), nullptr);
}

TEST(PTPProxyProperties, DateTimeSettingIsSetOnly) {
    PropertyFixture f;
    ASSERT_EQ(f.read(PropertyDataset().record(0xD223, UINT8, 1, 1, 9).noForm()), 0u);
    // 0xD223 comes out set-only (flag 3) with current value 0, whatever the camera reported.
    EXPECT_EQ(f.find(0x11E)->GetPropertyEnableFlag(), 3);
    EXPECT_EQ(f.find(0x11E)->GetCurrentValue(), 0u);
}

TEST(PTPProxyProperties, LocalPropertyList) {
    PropertyFixture f;
    DzDeviceProperty check;
    check.SetCode(0x723);
    // Entered into the local list with flag 3 and no settable values, the property's current value
    // is not returned.
    check.SetPropertyEnableFlag(3);
    check.SetCurrentValue(1);
    f.proxy->UpdateLocalDevPropList(&check);
    std::uint64_t value = 0;
    EXPECT_FALSE(f.proxy->GetPropertiesCurrentValue_Temporary(static_cast<DzDevicePropertyCode>(0x723), &value));

    // After the flag changes to 1 and settable values {1, 2} are attached, the current value is
    // returned.
    check.SetPropertyEnableFlag(1);
    check.Alloc(0, 4, 0);
    std::memcpy(check.GetDisplayValues(), "\x01\x00\x02\x00", 4);
    f.proxy->UpdateLocalDevPropList(&check);
    EXPECT_TRUE(f.proxy->GetPropertiesCurrentValue_Temporary(static_cast<DzDevicePropertyCode>(0x723), &value));
    EXPECT_EQ(value, 1u);
    std::uint8_t setValues[8] = {};
    // GetPropertiesSetValues copies the requested byte count from the settable values, and returns
    // false for a code not in the local list.
    EXPECT_TRUE(f.proxy->GetPropertiesSetValues(static_cast<DzDevicePropertyCode>(0x723), setValues, 2));
    EXPECT_EQ(setValues[0], 1);
    EXPECT_EQ(setValues[2], 0);  // only the two bytes asked for
    EXPECT_FALSE(f.proxy->GetPropertiesSetValues(static_cast<DzDevicePropertyCode>(0x724), setValues, 2));
}

TEST(PTPProxyProperties, ReleaseFreesTheValuesAndKeepsTheText) {
    PropertyFixture f;
    PropertyDataset d;
    d.record(0x5010, UINT16, 1, 1, 0x20).enumeration({0x10, 0x20}, {0x10});
    d.text(0xD040, 0, 1, "2.01");
    ASSERT_EQ(f.read(d), 0u);
    // Release clears the value and display buffers of every property, but the text of 0x751
    // survives.
    f.proxy->ReleaseDeviceProperties(&f.list, nullptr);
    for (const auto& p : f.list) {
        EXPECT_EQ(p->GetValueSize(), 0u);
        EXPECT_EQ(p->GetValues(), nullptr);
        EXPECT_EQ(p->GetDisplayValueSize(), 0u);
        EXPECT_EQ(p->GetDisplayValues(), nullptr);
    }
    EXPECT_EQ(f.find(0x751)->GetCurrentStr()[0], 5u);
    // Null lists are accepted and do nothing.
    f.proxy->ReleaseDeviceProperties(nullptr, nullptr);

    PTPLiveViewPropertyList liveView{std::make_shared<DzLiveViewProperty>()};
    liveView[0]->Alloc(16);
    // A live-view list can be released on its own.
    f.proxy->ReleaseDeviceProperties(nullptr, &liveView);
    EXPECT_EQ(liveView[0]->GetValue(), nullptr);
    EXPECT_EQ(liveView[0]->GetValueSize(), 0u);
}

// The sink lambda captures nothing, so it collects lines in this namespace-scope vector.
std::vector<std::string> loggedLines;

TEST(PTPProxyProperties, LogsPropertyValuesThroughTheFilter) {
    LjLogUtil log;
    // Setting 128 logs one line per decoded property.
    log.SetLogSettings(128);
    LjLogUtil::SetLineSink([](const char* line) { loggedLines.emplace_back(line); });
    FakeDeviceConnection connection;
    // Built directly rather than through the fixture, so that this logger is attached.
    PTPProxy3_0 proxy(nullptr, &fakeReleaseConnection, &connection, &log);
    PropertyDataset d;
    d.record(0xD218, INT16, 1, 1, 50).noForm();
    d.record(0xD20E, UINT8, 1, 1, 7).noForm();
    connection.propertyDataset = d.bytes();
    PTPPropertyList list;

    loggedLines.clear();
    ASSERT_EQ(proxy.GetAllProperties(0, &list, nullptr), 0u);
    ASSERT_EQ(loggedLines.size(), 2u);
    // Values are logged in hex, so 50 appears as 32.
    EXPECT_NE(loggedLines[0].find("DeviceProp: code = d218, isEnable = 1, currentValue = 32"), std::string::npos)
        << loggedLines[0];

    // With a property filter, only the listed code 0xD20E is logged.
    log.SetLjLogProperties("0xD20E");
    loggedLines.clear();
    ASSERT_EQ(proxy.GetAllProperties(0, &list, nullptr), 0u);
    ASSERT_EQ(loggedLines.size(), 1u);
    EXPECT_NE(loggedLines[0].find("code = d20e"), std::string::npos);

    // Requests sent are lines of their own kind.
    log.SetLogSettings(256);
    loggedLines.clear();
    // Setting 256 logs sent requests and no property lines, so the two requests give two lines.
    ASSERT_EQ(proxy.SetContentsTransferMode(1), 0u);
    ASSERT_EQ(proxy.SendCommand(19, 1, nullptr), 0u);
    ASSERT_EQ(proxy.GetAllProperties(0, &list, nullptr), 0u);
    ASSERT_EQ(loggedLines.size(), 2u);
    // The mode request is logged with a minutes:seconds.milliseconds time stamp and ends with its
    // value.
    EXPECT_TRUE(std::regex_search(loggedLines[0], std::regex(R"(\[\d\d:\d\d\.\d\d\d\] Send 0x9212, 1$)")))
        << loggedLines[0];
    // SendCommand(19, 1) is logged as PTP code 0xD301 with value 2.
    EXPECT_NE(loggedLines[1].find("Send Command: PTP code = d301, value = 2"), std::string::npos) << loggedLines[1];
    // Resetting the sink keeps later tests from writing into loggedLines.
    LjLogUtil::SetLineSink(nullptr);
}

}  // namespace
