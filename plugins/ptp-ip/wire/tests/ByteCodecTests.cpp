/*
 * Checks the little-endian integer, PTP string and UTF-16 helpers of ByteWriter and ByteReader. It
 * also checks how the reader handles short or lying input: a read past the end returns zero and
 * leaves the reader failed for good, and a count larger than the data yields an empty result
 * instead of a read beyond it.
 */
#include "plugins/ptp-ip/wire/ByteReader.hpp"
#include "plugins/ptp-ip/wire/ByteWriter.hpp"

#include <gtest/gtest.h>

using namespace ptpip;

TEST(ByteCodec, IntegersAreLittleEndian) {
    ByteWriter w;
    w.u16(0x1234);
    w.u32(0xA1B2C3D4);
    w.u64(0x0102030405060708ULL);
    // Each integer's low byte comes first. For example, 0x1234 is stored as 0x34 then 0x12.
    const std::vector<std::uint8_t> expected{0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 8, 7, 6, 5, 4, 3, 2, 1};
    EXPECT_EQ(w.data(), expected);
    ByteReader r(w.data());
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0xA1B2C3D4u);
    EXPECT_EQ(r.u64(), 0x0102030405060708ULL);
    EXPECT_TRUE(r.ok());
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteCodec, PtpStringCountsTheTerminator) {
    ByteWriter w;
    w.ptpStringLatin1("DSC1.JPG");
    // The count byte is 9 (eight characters plus the terminator), followed by 9 UTF-16 units of 2
    // bytes each.
    ASSERT_EQ(w.size(), 1u + 9 * 2);
    EXPECT_EQ(w.data()[0], 9);
    // Bytes 17 and 18 are the ninth unit, the terminator.
    EXPECT_EQ(w.data()[17], 0);
    EXPECT_EQ(w.data()[18], 0);
    ByteReader r(w.data());
    EXPECT_EQ(utf16ToLatin1(r.ptpString()), "DSC1.JPG");
    EXPECT_TRUE(r.atEnd());
}

TEST(ByteCodec, EmptyPtpStringIsOneZeroByte) {
    ByteWriter w;
    w.ptpString(u"");
    // An empty string is a zero count byte with no terminator unit after it.
    EXPECT_EQ(w.data(), std::vector<std::uint8_t>{0});
}

TEST(ByteCodec, OverlongStringIsCutToFitTheCountByte) {
    ByteWriter w;
    w.ptpString(std::u16string(300, u'a'));
    // The count byte caps at 255 units, so 300 characters become 255 units (511 bytes in all).
    EXPECT_EQ(w.data()[0], 255);
    EXPECT_EQ(w.size(), 1u + 255 * 2);
}

TEST(ByteCodec, ReadsPastTheEndFailAndStayFailed) {
    const std::vector<std::uint8_t> three{1, 2, 3};
    ByteReader r(three);
    EXPECT_EQ(r.u16(), 0x0201);
    // Only one byte is left for this 16-bit read, so it returns zero and marks the reader failed.
    EXPECT_EQ(r.u16(), 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.u8(), 0); // would fit, but the reader stays failed
    EXPECT_FALSE(r.ok());
}

TEST(ByteCodec, HostileCountsDoNotOverread) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        int kind; // 0 string, 1 u16 array, 2 u32 array, 3 utf16z
    };
    // Each case declares a count or layout that the bytes cannot back. The reader must return an
    // empty result and end up failed.
    const std::vector<Case> cases{
        {"string count beyond data", {200, 'a', 0}, 0},
        {"u16 array count huge", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0}, 1},
        {"u32 array count beyond", {3, 0, 0, 0, 1, 0, 0, 0}, 2},
        {"utf16z without terminator", {'a', 0, 'b', 0}, 3},
        {"utf16z odd length", {'a', 0, 'b'}, 3},
    };
    for (const auto& c : cases) {
        ByteReader r(c.bytes);
        switch (c.kind) {
        case 0: EXPECT_TRUE(r.ptpString().empty()) << c.name; break;
        case 1: EXPECT_TRUE(r.u16Array().empty()) << c.name; break;
        case 2: EXPECT_TRUE(r.u32Array().empty()) << c.name; break;
        case 3: EXPECT_TRUE(r.utf16z().empty()) << c.name; break;
        }
        EXPECT_FALSE(r.ok()) << c.name;
    }
}
