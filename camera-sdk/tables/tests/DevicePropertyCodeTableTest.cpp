/*
 * Checks the device property table that pairs each SDK code with a PTP code. It checks the table's
 * size and grouping, that the pairing is one-to-one, the allowed PTP prefixes, and a set of fixed
 * pairs. It also checks conversion in both directions through the ConvertDevicePropertyCode
 * overloads, that failed lookups leave their outputs untouched, and the bound pair that
 * GetDPMinMaxVal reports. SDK codes are compared against the names in
 * codenames::map_DzDeviceProperty.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>

#include "camera-sdk/tables/DevicePropertyCodeTable.hpp"
#include "camera-sdk/tables/DzCodeNameTables.hpp"

namespace DZSDK {
namespace {

// Turns a raw number into the SDK enum so it can pick the SDK-to-PTP overload of
// ConvertDevicePropertyCode and be compared with its results.
DzDevicePropertyCode sdk(std::uint32_t code) { return static_cast<DzDevicePropertyCode>(code); }

TEST(DevicePropertyCodeTable, RunsHaveTheirSizes) {
  ASSERT_EQ(tblDevicePropertyCodeList.size(), 810u);
  std::map<std::uint32_t, std::size_t> runs;  // by SDK code high nibble group
  // Clearing the low byte groups rows by the rest of the code, so 0x751 counts under 0x700 and
  // 0x10E counts under 0x100.
  for (const DevicePropertyCodeRow& row : tblDevicePropertyCodeList) ++runs[row.sdkCode & ~0xFFu];
  // The counts add up to 810, so every row must fall into one of these seven groups.
  const std::map<std::uint32_t, std::size_t> expected = {
      {0x100, 252}, {0x200, 247}, {0x300, 83}, {0x500, 11}, {0x600, 3}, {0x700, 201}, {0xF00, 13},
  };
  EXPECT_EQ(runs, expected);
}

TEST(DevicePropertyCodeTable, PairsCodesOneToOne) {
  std::set<std::uint32_t> ptpCodes;
  std::set<std::uint32_t> sdkCodes;
  for (const DevicePropertyCodeRow& row : tblDevicePropertyCodeList) {
    // insert reports false on a duplicate. Both columns must be unique, or one direction of
    // conversion would be ambiguous.
    EXPECT_TRUE(ptpCodes.insert(row.ptpCode).second) << std::hex << row.ptpCode;
    EXPECT_TRUE(sdkCodes.insert(row.sdkCode).second) << std::hex << row.sdkCode;
  }
}

TEST(DevicePropertyCodeTable, PtpCodesAreStandardOrVendorCodes) {
  std::size_t standard = 0, d = 0, e = 0, f = 0;
  for (const DevicePropertyCodeRow& row : tblDevicePropertyCodeList) {
    // Shifting by 12 keeps the top hex digit of a 16-bit code, so 0xD040 gives 0xD. A larger code
    // gives a value of 0x10 or more and fails in the default case.
    switch (row.ptpCode >> 12) {
      case 0x5:
        ++standard;
        // Standard 0x5xxx PTP codes may only pair with SDK codes in the 0x100 group.
        EXPECT_LT(row.sdkCode, 0x200u) << std::hex << row.ptpCode;
        break;
      case 0xD:
        ++d;
        break;
      case 0xE:
        ++e;
        break;
      case 0xF:
        ++f;
        break;
      default:
        ADD_FAILURE() << std::hex << row.ptpCode;
    }
  }
  // The four counts add up to 810, so no row reached the default case.
  EXPECT_EQ(standard, 8u);
  EXPECT_EQ(d, 594u);
  EXPECT_EQ(e, 205u);
  EXPECT_EQ(f, 3u);
}

// Pairs listed as SDK code to PTP code. The short runs are given in full: 0x501–0x503 and
// 0x505–0x50C (11 rows), 0x601–0x603 (3) and 0xF01–0xF0D (13). There is no 0x504.
TEST(DevicePropertyCodeTable, HoldsTheFixedPairs) {
  const std::map<std::uint32_t, std::uint32_t> fixed = {
      // Standard PTP properties.
      {0x100, 0x5007},
      {0x101, 0x5010},
      {0x105, 0x500E},
      {0x108, 0x5005},
      {0x109, 0x500A},
      {0x10A, 0x500B},
      {0x10B, 0x500C},
      {0x10E, 0x5013},
      // NearFar is set through its control code.
      {0x11F, 0xD2D1},
      // The properties the application reads.
      {0x701, 0xD215},
      {0x702, 0xD218},
      {0x703, 0xD20E},
      {0x751, 0xD040},
      // The three short runs in full.
      {0x501, 0xD239},
      {0x502, 0xD23A},
      {0x503, 0xD23B},
      {0x505, 0xD24F},
      {0x506, 0xD268},
      {0x507, 0xD269},
      {0x508, 0xD26A},
      {0x509, 0xD2DF},
      {0x50A, 0xD2E0},
      {0x50B, 0xD2E1},
      {0x50C, 0xD299},
      {0x601, 0xD009},
      {0x602, 0xD1C2},
      {0x603, 0xD18D},
      {0xF01, 0xD261},
      {0xF02, 0xD22A},
      {0xF03, 0xD1C3},
      {0xF04, 0xD1C4},
      {0xF05, 0xD1C5},
      {0xF06, 0xD264},
      {0xF07, 0xE0CF},
      {0xF08, 0xE0D0},
      {0xF09, 0xE0D1},
      {0xF0A, 0xD2B4},
      {0xF0B, 0xD0C0},
      {0xF0C, 0xE0B3},
      {0xF0D, 0xE0C0},
  };
  for (const auto& [sdkCode, ptpCode] : fixed) {
    unsigned ptp = 0;
    // ASSERT stops the test at the first SDK code with no row, before its missing PTP value is
    // compared.
    ASSERT_TRUE(ConvertDevicePropertyCode(sdk(sdkCode), ptp)) << std::hex << sdkCode;
    EXPECT_EQ(ptp, ptpCode) << std::hex << sdkCode;
  }
  // All 27 listed short-run pairs were found above. Counting exactly 27 table rows in those ranges
  // therefore proves the table has none beyond them.
  std::size_t shortRuns = 0;
  for (const DevicePropertyCodeRow& row : tblDevicePropertyCodeList) {
    if (row.sdkCode >= 0x500 && row.sdkCode < 0x700) ++shortRuns;
    if (row.sdkCode >= 0xF00) ++shortRuns;
  }
  EXPECT_EQ(shortRuns, 27u) << "a short run holds a row beyond those listed";
}

TEST(DevicePropertyCodeTable, ConvertsBothWays) {
  DzDevicePropertyCode code{};
  // 0xD040 converts to 0x751 and back again, one of the pairs the application reads.
  ASSERT_TRUE(ConvertDevicePropertyCode(0xD040u, code));
  EXPECT_EQ(code, sdk(0x751));
  unsigned ptp = 0;
  ASSERT_TRUE(ConvertDevicePropertyCode(code, ptp));
  EXPECT_EQ(ptp, 0xD040u);

  ASSERT_TRUE(ConvertDevicePropertyCode(0xD2D1u, code));
  EXPECT_EQ(code, sdk(0x11F));

  // Every PTP code must convert back to its own row's SDK code. Together with the uniqueness test,
  // this makes the mapping a round trip in both directions.
  for (const DevicePropertyCodeRow& row : tblDevicePropertyCodeList) {
    DzDevicePropertyCode back{};
    ASSERT_TRUE(ConvertDevicePropertyCode(row.ptpCode, back));
    EXPECT_EQ(back, sdk(row.sdkCode));
  }
}

TEST(DevicePropertyCodeTable, CodeWithoutRowLeavesOutputsUntouched) {
  // The output starts with a marker value, so any write made by a failed lookup would show up.
  unsigned ptp = 0xABCD;
  EXPECT_FALSE(ConvertDevicePropertyCode(sdk(0x726), ptp));
  EXPECT_EQ(ptp, 0xABCDu);

  DzDevicePropertyCode code = sdk(0x1234);
  // As a PTP code, 0x726 has top digit 0, which no row uses. 0xD2C5 and 0xDC07 sit in the vendor
  // range yet have no row either.
  EXPECT_FALSE(ConvertDevicePropertyCode(0x726u, code));
  EXPECT_FALSE(ConvertDevicePropertyCode(0xD2C5u, code));  // a control code with no property
  EXPECT_FALSE(ConvertDevicePropertyCode(0xDC07u, code));  // an object property
  EXPECT_EQ(code, sdk(0x1234));

  std::uint64_t first = 7, second = 8;
  // The SDK code 0x726 has no row, so neither bound may change.
  EXPECT_FALSE(GetDPMinMaxVal(0x726, first, second));
  EXPECT_EQ(first, 7u);
  EXPECT_EQ(second, 8u);
}

TEST(DevicePropertyCodeTable, BoundsAreEqualOrARange) {
  std::size_t equal = 0, ranged = 0;
  for (const DevicePropertyCodeRow& row : tblDevicePropertyCodeList) {
    // A row whose two bounds are equal holds one value, either 0–4 or 0x20. Any other row holds a
    // strictly increasing range starting at 0, 1 or 0x26. The counts 516 and 294 add up to 810.
    if (row.firstBound == row.secondBound) {
      ++equal;
      EXPECT_TRUE(row.firstBound <= 4 || row.firstBound == 0x20) << std::hex << row.sdkCode;
    } else {
      ++ranged;
      EXPECT_LT(row.firstBound, row.secondBound) << std::hex << row.sdkCode;
      EXPECT_TRUE(row.firstBound == 0 || row.firstBound == 1 || row.firstBound == 0x26) << std::hex << row.sdkCode;
    }
  }
  EXPECT_EQ(equal, 516u);
  EXPECT_EQ(ranged, 294u);

  // Three of the SDK codes the application reads each report the single value 4 as both bounds.
  for (std::uint32_t road : {0x702u, 0x703u, 0x751u}) {
    std::uint64_t first = 0, second = 0;
    ASSERT_TRUE(GetDPMinMaxVal(road, first, second)) << std::hex << road;
    EXPECT_EQ(first, 4u);
    EXPECT_EQ(second, 4u);
  }
}

// The SDK codes are the device properties the SDK names, except the few that
// only a camera property stands for.
TEST(DevicePropertyCodeTable, SdkCodesAreNamedPropertiesOrTheKnownUnnamedOnes) {
  // 17 SDK codes have rows but no entry in the SDK's name table. Every other row's code must have
  // a name.
  const std::set<std::uint32_t> unnamed = {0x601, 0x602, 0x603, 0x7CE, 0xF01, 0xF02, 0xF03, 0xF04, 0xF05,
                                           0xF06, 0xF07, 0xF08, 0xF09, 0xF0A, 0xF0B, 0xF0C, 0xF0D};
  for (const DevicePropertyCodeRow& row : tblDevicePropertyCodeList) {
    // The name table is keyed by a signed 32-bit code, hence the cast. find returns null when the
    // code has no name.
    const bool named = codenames::map_DzDeviceProperty.find(static_cast<std::int32_t>(row.sdkCode)) != nullptr;
    EXPECT_EQ(named, !unnamed.contains(row.sdkCode)) << std::hex << row.sdkCode;
  }
}

}  // namespace
}  // namespace DZSDK
