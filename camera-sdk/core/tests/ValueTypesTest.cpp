/*
 * Checks the SDK's value types without a camera or plug-in: the enable flags and buffer ownership
 * of DzDeviceProperty, the count-prefixed text helper Set2byte_CharBuffer, the leading offset of
 * DzImageDataBlock, and copying of the MTP folder, MTP contents and live-view records. Each test
 * builds a value on the stack, drives its setters and reads back its getters. Copy tests assert
 * that the copy's buffer pointer differs from the original's before comparing contents, so a copy
 * that shares the original's buffer fails before any content check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "camera-sdk/include/DZSDK/DzDeviceProperty.hpp"
#include "camera-sdk/include/DZSDK/DzError.hpp"
#include "camera-sdk/include/DZSDK/DzImageDataBlock.hpp"
#include "camera-sdk/include/DZSDK/DzLiveViewProperty.hpp"
#include "camera-sdk/include/DZSDK/DzMtpContentsInfo.hpp"
#include "camera-sdk/include/DZSDK/DzMtpFolderInfo.hpp"

namespace {

using namespace DZSDK;

// Gives the count unit plus that many following units of a count-prefixed text, so texts compare
// by content rather than by pointer; {5,'h','e','l','l','o'} yields all six units, and null yields
// an empty vector.
std::vector<std::uint16_t> textUnits(const std::uint16_t* text) {
  if (!text) return {};
  return std::vector<std::uint16_t>(text, text + text[0] + 1);
}

TEST(DzDeviceProperty, DefaultIsUnsetAndNeitherReadableNorWritable) {
  DzDeviceProperty property;
  EXPECT_EQ(property.GetPropertyEnableFlag(), -1);
  EXPECT_EQ(static_cast<std::uint32_t>(property.GetPropertyEnableFlag()), 0xFFFFFFFFU);
  EXPECT_FALSE(property.IsGetEnableCurrentValue());
  EXPECT_FALSE(property.IsSetEnableCurrentValue());
  EXPECT_EQ(property.GetCurrentStr(), nullptr);
  EXPECT_EQ(property.GetValues(), nullptr);
}

TEST(DzDeviceProperty, EnableFlagsDecideReadingAndWriting) {
  struct Case {
    std::int16_t flag;
    bool readable;
    bool writable;
  };
  // Only 1 and 2 allow reading and only 1 and 3 allow writing; -1 and 0 match neither comparison,
  // so both results stay false.
  for (const Case c : {Case{-1, false, false}, Case{0, false, false}, Case{1, true, true}, Case{2, true, false},
                       Case{3, false, true}}) {
    DzDeviceProperty property;
    property.SetPropertyEnableFlag(c.flag);
    EXPECT_EQ(property.IsGetEnableCurrentValue(), c.readable) << c.flag;
    EXPECT_EQ(property.IsSetEnableCurrentValue(), c.writable) << c.flag;
  }
}

TEST(DzDeviceProperty, CopyOwnsItsOwnBuffers) {
  DzDeviceProperty original;
  original.SetCode(0x5004);
  original.SetValueType(DzDataType_STR);
  original.SetCurrentValue(42);
  const std::uint16_t text[] = {5, 'h', 'e', 'l', 'l', 'o'};
  original.SetCurrentStr(text);
  original.Alloc(4, 2, 5);
  // Alloc(4, 2, 5) rebuilds the text as six zeroed units and drops the text set before it, so the
  // text is set again here; the four-byte value buffer it made is then filled through GetValues.
  original.SetCurrentStr(text);
  std::memcpy(original.GetValues(), "\x01\x02\x03\x04", 4);

  DzDeviceProperty copy(original);
  ASSERT_NE(copy.GetCurrentStr(), original.GetCurrentStr());
  EXPECT_EQ(textUnits(copy.GetCurrentStr()), textUnits(text));
  ASSERT_NE(copy.GetValues(), original.GetValues());
  EXPECT_EQ(std::memcmp(copy.GetValues(), "\x01\x02\x03\x04", 4), 0);
  EXPECT_EQ(copy.GetCode(), 0x5004U);
  EXPECT_EQ(copy.GetCurrentValue(), 42U);
  // The display size of 2 comes from the Alloc call, so the copy carries sizes as well as buffers.
  EXPECT_EQ(copy.GetDisplayValueSize(), 2U);

  DzDeviceProperty assigned;
  assigned = original;
  EXPECT_EQ(textUnits(assigned.GetCurrentStr()), textUnits(text));
  assigned = assigned;  // self-assignment keeps everything
  EXPECT_EQ(textUnits(assigned.GetCurrentStr()), textUnits(text));
}

TEST(DzDeviceProperty, NullTextLeavesOneZeroUnit) {
  DzDeviceProperty property;
  property.SetCurrentStr(nullptr);
  // A null text still yields a one-unit buffer whose count is zero, so GetCurrentStr is non-null
  // afterwards.
  ASSERT_NE(property.GetCurrentStr(), nullptr);
  EXPECT_EQ(property.GetCurrentStr()[0], 0);
}

TEST(DzDeviceProperty, AllocKeepsSameSizedBufferAndZeroesIt) {
  DzDeviceProperty property;
  property.Alloc(8, 0, 0);
  std::uint8_t* values = property.GetValues();
  std::memset(values, 0xAB, 8);
  // The value size stays 8, so the buffer keeps its address but is zeroed, as values[7] going from
  // 0xAB to 0 shows; display size 0 leaves no display buffer, and text length 3 gives four zeroed
  // units with a count of 0.
  property.Alloc(8, 0, 3);
  EXPECT_EQ(property.GetValues(), values);
  EXPECT_EQ(values[7], 0);
  EXPECT_EQ(property.GetDisplayValues(), nullptr);
  EXPECT_EQ(property.GetCurrentStr()[0], 0);
}

TEST(DzDeviceProperty, HandedOverValuesReplaceTheOldOnesWithoutLeaking) {
  DzDeviceProperty property;
  property.Alloc(4, 0, 0);
  // SetValues takes over a value-initialised new[] buffer in place of the four-byte one from
  // Alloc; values and settable values share one pointer and one size, so the 16 set here reads
  // back through GetSetValueSize.
  property.SetValues(new std::uint8_t[16]());
  property.SetValueSize(16);
  property.SetSetValues(property.GetSetValues());  // the same buffer again stays
  EXPECT_EQ(property.GetSetValueSize(), 16U);
}

TEST(Set2byteCharBuffer, StoresCountThenOneByteAUnit) {
  std::int16_t* buffer = nullptr;
  EXPECT_EQ(Set2byte_CharBuffer(&buffer, "abc"), DzErrorCode::None);
  ASSERT_NE(buffer, nullptr);
  // The count is the text length plus its NUL, so three characters give 4, followed by one unit
  // per byte and a closing 0.
  EXPECT_EQ(buffer[0], 4);
  EXPECT_EQ(buffer[1], 'a');
  EXPECT_EQ(buffer[2], 'b');
  EXPECT_EQ(buffer[3], 'c');
  EXPECT_EQ(buffer[4], 0);

  EXPECT_EQ(Set2byte_CharBuffer(&buffer, ""), DzErrorCode::None);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(Set2byte_CharBuffer(&buffer, nullptr), DzErrorCode::None);
  EXPECT_EQ(buffer[0], 0);

  // At 0xFFFF bytes the count would be 0x10000, which does not fit in 16 bits; the call fails but
  // still leaves a zero-count buffer.
  const std::string tooLong(0xFFFF, 'x');
  EXPECT_EQ(Set2byte_CharBuffer(&buffer, tooLong.c_str()), DzErrorCode::Generic_InvalidParameter);
  EXPECT_EQ(buffer[0], 0);
  // The helper allocates with new[], so the test frees with delete[]; the last call passes no
  // buffer pointer at all and is refused.
  delete[] buffer;
  EXPECT_EQ(Set2byte_CharBuffer(nullptr, "abc"), DzErrorCode::Generic_InvalidParameter);
}

TEST(DzImageDataBlock, OffsetAppliesWithinTheImage) {
  std::vector<std::uint8_t> buffer(0x28000);
  const std::uint32_t offset = 4;
  std::memcpy(buffer.data(), &offset, sizeof(offset));
  DzImageDataBlock block;
  block.SetData(buffer.data());
  block.SetSize(static_cast<std::uint32_t>(buffer.size()));
  // The buffer's first four bytes hold an offset of 4, so the 20004-byte image is reported as
  // 20000 bytes starting 4 bytes in.
  block.SetImageSize(20004);
  EXPECT_EQ(block.GetImageSize(), 20000U);
  EXPECT_EQ(block.GetImageData(), buffer.data() + 4);

  block.SetImageSize(600000);  // beyond the offset rules
  EXPECT_EQ(block.GetImageSize(), 600000U);
  EXPECT_EQ(block.GetImageData(), buffer.data());

  const std::uint32_t pastImage = 100;
  std::memcpy(buffer.data(), &pastImage, sizeof(pastImage));
  // An offset of 100 exceeds the image size of 50, so the offset is ignored and the raw size and
  // the buffer start come back.
  block.SetImageSize(50);  // offset beyond the image
  EXPECT_EQ(block.GetImageSize(), 50U);
  EXPECT_EQ(block.GetImageData(), buffer.data());
}

TEST(DzImageDataBlock, WithoutBufferReportsStoredSize) {
  DzImageDataBlock block;
  block.SetImageSize(1234);
  EXPECT_EQ(block.GetImageSize(), 1234U);
  // With no buffer there is no offset to read, so the stored size comes back unchanged and the
  // data pointer stays null.
  EXPECT_EQ(block.GetImageData(), nullptr);
}

TEST(DzImageDataBlock, SetDataCopiesOnlyWhatFits) {
  std::vector<std::uint8_t> target(64, 0xEE);
  DzImageDataBlock block;
  block.SetData(target.data());
  block.SetSize(static_cast<std::uint32_t>(target.size()));

  std::vector<std::uint8_t> source(32, 0x11);
  const std::uint32_t offset = 4;
  std::memcpy(source.data(), &offset, sizeof(offset));
  // The 32 source bytes fit in the 64-byte block, so they are copied to its start and the block's
  // own buffer is answered; bytes from 32 onward keep 0xEE.
  EXPECT_EQ(block.SetData(source.data(), 32), target.data());
  EXPECT_EQ(target[31], 0x11);
  EXPECT_EQ(target[32], 0xEE);

  std::vector<std::uint8_t> large(128, 0x22);
  std::memcpy(large.data(), &offset, sizeof(offset));
  EXPECT_EQ(block.SetData(large.data(), 128), nullptr) << "larger than the block";
  EXPECT_EQ(target[63], 0xEE);

  const std::uint32_t farOffset = 40;
  std::memcpy(source.data(), &farOffset, sizeof(farOffset));
  EXPECT_EQ(block.SetData(source.data(), 32), nullptr) << "offset past the length";
  EXPECT_EQ(block.SetData(source.data(), 0), nullptr);
}

TEST(DzMtpFolderInfo, CopyDuplicatesTheName) {
  DzMtpFolderInfo folder;
  folder.SetHandle(7);
  folder.SetFolderName("2026-12-13");
  // The ten-character name reports size 11 because its NUL is counted; assigning a
  // default-constructed record afterwards clears both name and size.
  EXPECT_EQ(folder.GetFolderNameSize(), 11U);
  DzMtpFolderInfo copy(folder);
  EXPECT_EQ(copy.GetHandle(), 7U);
  ASSERT_NE(copy.GetFolderName(), folder.GetFolderName());
  EXPECT_STREQ(copy.GetFolderName(), "2026-12-13");

  DzMtpFolderInfo empty;
  copy = empty;
  EXPECT_EQ(copy.GetFolderName(), nullptr);
  EXPECT_EQ(copy.GetFolderNameSize(), 0U);
}

TEST(DzMtpContentsInfo, FieldsAndCopy) {
  DzMtpContentsInfo info;
  EXPECT_EQ(info.GetFileName(), nullptr);
  info.SetContentHandle(0x1001);
  info.SetParentFolderHandle(0x2002);
  info.SetContentSize(5'000'000'000ULL);
  info.SetCreationDate("20261213T101112.0Z-too-long");
  info.SetWidth(6000);
  info.SetHeight(4000);
  info.SetFileName("DSC00001.ARW");
  // SetCreationDate keeps only the first 15 characters. The file name's size of 13 is its 12
  // characters plus NUL, and the content size above 32 bits survives the copy.
  EXPECT_STREQ(info.GetCreationDate(), "20261213T101112");
  EXPECT_EQ(info.GetFileNameSize(), 13U);

  DzMtpContentsInfo copy = info;
  EXPECT_EQ(copy.GetContentSize(), 5'000'000'000ULL);
  EXPECT_STREQ(copy.GetFileName(), "DSC00001.ARW");
  EXPECT_NE(copy.GetFileName(), info.GetFileName());
  // Alloc(4) replaces the copy's name with a 4-byte buffer that starts with a NUL.
  copy.Alloc(4);
  EXPECT_EQ(copy.GetFileNameSize(), 4U);
  EXPECT_EQ(copy.GetFileName()[0], '\0');
}

TEST(DzLiveViewProperty, CopyDuplicatesTheData) {
  DzLiveViewProperty property;
  property.SetCode(3);
  property.SetFrameInfoType(2);
  property.Alloc(4);
  std::memcpy(property.GetValue(), "\x01\x02\x03\x04", 4);
  DzLiveViewProperty copy(property);
  EXPECT_EQ(copy.GetCode(), 3U);
  EXPECT_EQ(copy.GetFrameInfoType(), 2U);
  ASSERT_NE(copy.GetValue(), property.GetValue());
  EXPECT_EQ(std::memcmp(copy.GetValue(), "\x01\x02\x03\x04", 4), 0);
  // Assigning a default-constructed property drops the copied data, leaving the value null and the
  // size 0.
  copy = DzLiveViewProperty();
  EXPECT_EQ(copy.GetValue(), nullptr);
  EXPECT_EQ(copy.GetValueSize(), 0U);
}

}  // namespace
