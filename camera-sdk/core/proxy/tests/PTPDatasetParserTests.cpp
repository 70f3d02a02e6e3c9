/*
 * Checks the bounds-checked reader and the dataset parsers on datasets built with
 * PTPDatasetBuilder: the values read, lists kept in order, and what each parser keeps when a count
 * or length runs past the end, whether the complete part, nothing, or a malformed status. Some
 * tests also parse every prefix or a cut copy of a valid dataset.
 */
#include <gtest/gtest.h>

#include "camera-sdk/core/proxy/PTPContentsParser.hpp"
#include "camera-sdk/core/proxy/PTPDataReader.hpp"
#include "camera-sdk/core/proxy/PTPDeviceInfoParser.hpp"
#include "camera-sdk/core/proxy/tests/PTPDatasetBuilder.hpp"

namespace {

// The UTF-16 units of an ASCII text with its NUL, the form in which the parsers return strings.
std::vector<std::uint16_t> units(const std::string& text) {
    std::vector<std::uint16_t> out(text.begin(), text.end());
    out.push_back(0);
    return out;
}

TEST(PTPDataReader, ReadsLittleEndianAndSignExtends) {
    const std::vector<std::uint8_t> bytes{0xFF, 0xFF, 0x34, 0x12};
    PTPDataReader reader(bytes.data(), bytes.size());
    std::uint64_t value = 0;
    // 0xFFFF read as a signed 2-byte value extends to all ones in 64 bits.
    ASSERT_TRUE(reader.readSigned(2, value));
    EXPECT_EQ(value, 0xFFFFFFFFFFFFFFFFull);
    ASSERT_TRUE(reader.readUnsigned(2, value));
    EXPECT_EQ(value, 0x1234u);
    // The two 2-byte reads used all four bytes, so even a 1-byte read fails.
    EXPECT_FALSE(reader.readUnsigned(1, value));
}

TEST(PTPDataReader, FailedReadsLeaveTheCursorWhereItWas) {
    // A string claiming 4 units with only 6 bytes behind it, an array claiming 2^32-1 elements.
    const std::vector<std::uint8_t> bytes{0x04, 0x41, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    PTPDataReader reader(bytes.data(), bytes.size());
    std::vector<std::uint16_t> out;
    // A count of 4 units needs 8 bytes after the count byte but only 6 follow, so both the read
    // and the skip fail and position stays 0.
    EXPECT_FALSE(reader.readPTPString(out));
    EXPECT_FALSE(reader.skipPTPString());
    EXPECT_EQ(reader.position(), 0u);
    ASSERT_TRUE(reader.skip(3));
    // From offset 3 the count is 2^32-1 with nothing after it; reading and skipping both fail and
    // position stays 3.
    EXPECT_FALSE(reader.readPTPArray16(out));
    EXPECT_FALSE(reader.skipPTPArray(2));
    EXPECT_EQ(reader.position(), 3u);
}

TEST(PTPDeviceInfo, KeepsOperationsModelAndSerial) {
    // The 32-character serial yields 33 units, NUL included.
    const auto data = makeDeviceInfo({0x1001, 0x9214}, "VCE-7M4", "00000000000000000000000012345678");
    const auto fields = parsePTPDeviceInfo(data.data(), data.size());
    EXPECT_TRUE(fields.complete);
    EXPECT_EQ(fields.operations, (std::vector<std::uint16_t>{0x1001, 0x9214}));
    EXPECT_EQ(fields.modelName, units("VCE-7M4"));
    ASSERT_TRUE(fields.serialNumber);
    EXPECT_EQ(fields.serialNumber->size(), 33u);
}

TEST(PTPDeviceInfo, IgnoresADatasetWithoutVendorExtension) {
    auto noId = makeDeviceInfo({0x9214}, "M", "S");
    // Zeroes bytes 2 to 5, the u32 after the first u16; the operations list must then come back
    // empty.
    noId[2] = noId[3] = noId[4] = noId[5] = 0;
    EXPECT_TRUE(parsePTPDeviceInfo(noId.data(), noId.size()).operations.empty());

    // An empty description also leaves the operations and the model unread.
    const auto noDescription = makeDeviceInfo({0x9214}, "M", "S", "");
    const auto fields = parsePTPDeviceInfo(noDescription.data(), noDescription.size());
    EXPECT_TRUE(fields.operations.empty());
    EXPECT_FALSE(fields.modelName);
}

TEST(PTPDeviceInfo, StopsAtACountThatRunsPastTheEnd) {
    // Operations array count larger than the dataset: nothing is kept.
    PTPDatasetBuilder b;
    // Claims 1000 operations with a single u16 behind the count.
    b.u16(100).u32(0x11).u16(100).str("V").u16(0).u32(1000).u16(0x9214);
    auto fields = parsePTPDeviceInfo(b.bytes().data(), b.size());
    EXPECT_TRUE(fields.operations.empty());
    EXPECT_FALSE(fields.complete);

    // Dataset cut inside the model string: operations kept, no model, no serial.
    auto data = makeDeviceInfo({0x9214}, "LONGMODELNAME", "SERIAL");
    // Removes the 15-byte serial string and the 11-byte version string, then 6 more bytes, ending
    // the data inside the model string.
    const std::size_t cut = data.size() - 2 * 7 - 1 - 2 * 5 - 1 - 6;
    fields = parsePTPDeviceInfo(data.data(), cut);
    EXPECT_EQ(fields.operations, std::vector<std::uint16_t>{0x9214});
    EXPECT_FALSE(fields.modelName);
    EXPECT_FALSE(fields.serialNumber);
    EXPECT_FALSE(fields.complete);

    // Every prefix of a valid dataset parses without reading past it.
    for (std::size_t n = 0; n <= data.size(); ++n) parsePTPDeviceInfo(data.data(), n);
}

TEST(PTPExtDeviceInfo, ReadsOneOrTwoLists) {
    PTPDatasetBuilder exact;
    // A leading u16, then one counted list that fills the rest exactly.
    exact.u16(0x200).array16({0xD2C1, 0xD2C2});
    EXPECT_EQ(parsePTPExtDeviceInfo(exact.bytes().data(), exact.size()),
              (std::vector<std::uint16_t>{0xD2C1, 0xD2C2}));

    PTPDatasetBuilder two;
    // A second list right after the first is appended to it.
    two.u16(0x200).array16({0xD2C1}).array16({0xD301, 0xD2E7});
    EXPECT_EQ(parsePTPExtDeviceInfo(two.bytes().data(), two.size()),
              (std::vector<std::uint16_t>{0xD2C1, 0xD301, 0xD2E7}));

    PTPDatasetBuilder threeExtra;  // fewer than 4 bytes after the first list
    // Three trailing bytes cannot hold a count, so they are ignored and the first list stands.
    threeExtra.u16(0x200).array16({0xD2C1}).u8(1).u8(0).u8(0);
    EXPECT_EQ(parsePTPExtDeviceInfo(threeExtra.bytes().data(), threeExtra.size()),
              std::vector<std::uint16_t>{0xD2C1});
}

TEST(PTPExtDeviceInfo, DropsAListThatRunsPastTheEnd) {
    PTPDatasetBuilder first;
    // Count 5 with one element: the only list is dropped and the result is empty.
    first.u16(0x200).u32(5).u16(0xD2C1);
    EXPECT_TRUE(parsePTPExtDeviceInfo(first.bytes().data(), first.size()).empty());

    PTPDatasetBuilder second;
    // The second list's count runs past the end, so only the first list is returned.
    second.u16(0x200).array16({0xD2C1}).u32(0xFFFFFFFF).u16(1);
    EXPECT_EQ(parsePTPExtDeviceInfo(second.bytes().data(), second.size()),
              std::vector<std::uint16_t>{0xD2C1});

    // A single byte cannot even hold the leading u16.
    const std::uint8_t one = 1;
    EXPECT_TRUE(parsePTPExtDeviceInfo(&one, 1).empty());
}

// Each element is handle, two u16 codes and the name; count is written as given, so it can differ
// from folders.size().
PTPDatasetBuilder folderList(std::uint32_t count, const std::vector<std::pair<std::uint32_t, std::string>>& folders) {
    PTPDatasetBuilder b;
    b.u32(count);
    for (const auto& [handle, name] : folders) b.u32(handle).u16(0xDC07).u16(0xFFFF).str(name);
    return b;
}

TEST(PTPFolderPropList, ReadsFoldersInOrder) {
    const auto b = folderList(3, {{1, "2024-05-01"}, {2, "2024-05-02"}, {3, "2024-05-03"}});
    const auto list = parsePTPFolderPropList(b.bytes().data(), b.size());
    ASSERT_EQ(list.status, PTPFolderList::Status::ok);
    ASSERT_EQ(list.folders.size(), 3u);
    EXPECT_EQ(list.folders[1].handle, 2u);
    const std::string name(list.folders[1].name.begin(), list.folders[1].name.end());
    // Names keep their NUL: 11 characters for a 10-character name.
    EXPECT_EQ(name, std::string("2024-05-02\0", 11));
}

TEST(PTPFolderPropList, ReportsEmptyAndMalformedAnswers) {
    const auto empty = folderList(0, {});
    EXPECT_EQ(parsePTPFolderPropList(empty.bytes().data(), empty.size()).status,
              PTPFolderList::Status::noElements);

    auto b = folderList(2, {{1, "2024-05-01"}, {2, "2024-05-02"}});
    auto& bytes = b.mutableBytes();
    // Dropping the last 3 bytes cuts into the second name: the status is malformed but the
    // complete first element stays.
    const auto cut = parsePTPFolderPropList(bytes.data(), bytes.size() - 3);
    EXPECT_EQ(cut.status, PTPFolderList::Status::malformed);
    EXPECT_EQ(cut.folders.size(), 1u);  // the complete first element is kept

    // Offset 12 is the first name's count byte, after the 4-byte count, 4-byte handle and two u16
    // codes; 255 units need 510 bytes, so nothing is kept.
    bytes[12] = 0xFF;  // first name claims 255 units
    const auto overlong = parsePTPFolderPropList(bytes.data(), bytes.size());
    EXPECT_EQ(overlong.status, PTPFolderList::Status::malformed);
    EXPECT_TRUE(overlong.folders.empty());
}

TEST(PTPObjectHandles, ReadsTheCountedHandles) {
    PTPDatasetBuilder b;
    b.u32(2).u32(0x1001).u32(0x1002);
    EXPECT_EQ(parsePTPObjectHandles(b.bytes().data(), b.size()),
              (std::vector<std::uint32_t>{0x1001, 0x1002}));

    PTPDatasetBuilder none;
    none.u32(0);
    EXPECT_EQ(parsePTPObjectHandles(none.bytes().data(), none.size()), std::vector<std::uint32_t>{});

    // Three bytes cannot hold the u32 count.
    EXPECT_FALSE(parsePTPObjectHandles(b.bytes().data(), 3));
    // Count 2 needs 12 bytes, but only 11 are there.
    EXPECT_FALSE(parsePTPObjectHandles(b.bytes().data(), b.size() - 1));  // count runs past
}

TEST(PTPPropertyValues, NarrowsStringsAndReadsSizes) {
    PTPDatasetBuilder name;
    // 199 characters plus NUL give a count of 200 and 200 narrow characters.
    name.str(std::string(199, 'A'));
    auto narrowed = parsePTPNarrowString(name.bytes().data(), name.size());
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(narrowed->size(), 200u);
    // Without the last byte the NUL unit is incomplete, so the string fails.
    EXPECT_FALSE(parsePTPNarrowString(name.bytes().data(), name.size() - 1));

    PTPDatasetBuilder size;
    size.u64(0x123456789ull);
    // A 4-byte field reads only the low four bytes; size 3 lies below the last two arguments' span
    // 4 to 8 and fails.
    EXPECT_EQ(parsePTPUnsignedValue(size.bytes().data(), 4, 4, 8), 0x23456789u);
    EXPECT_EQ(parsePTPUnsignedValue(size.bytes().data(), 8, 4, 8), 0x123456789ull);
    EXPECT_FALSE(parsePTPUnsignedValue(size.bytes().data(), 3, 4, 8));
    EXPECT_EQ(parsePTPUnsignedValue(size.bytes().data(), 1, 1, 4), 0x89u);
    // Size 0 fails even with 1 to 4 allowed.
    EXPECT_FALSE(parsePTPUnsignedValue(size.bytes().data(), 0, 1, 4));
}

}  // namespace
