/*
 * Tests a CodeNameTable built at compile time from five rows and their index, looking rows up by
 * code and by name. The codes are chosen so that every one hashes to the last index slot, which
 * forces each probe run to wrap around to the front of the index. Lookups are checked at run time
 * and inside static_assert.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "camera-sdk/tables/CodeTable.hpp"

namespace DZSDK {
namespace {

// The slot count for five rows is pinned to 16, so the slot every chosen code must hash to is 15.
constexpr std::size_t kSlots = codeIndexSlotCount(5);
static_assert(kSlots == 16);

// Five codes that all hash to the last slot, so their probe runs wrap around
// to the front of the index.
constexpr std::array<std::int32_t, 6> collidingCodes() {
  std::array<std::int32_t, 6> codes{};
  std::size_t found = 0;
  // The loop stops only once six codes are found. The sixth code gets no row and serves as a code
  // that lands on an already taken slot.
  for (std::int32_t code = 0; found < codes.size(); ++code) {
    if (CodeNameTable::hashSlot(code, kSlots) == kSlots - 1) codes[found++] = code;
  }
  return codes;
}
constexpr auto kColliding = collidingCodes();

constexpr std::array<CodeName, 5> kRows{{
    {kColliding[0], "first"},
    {kColliding[1], "second"},
    {kColliding[2], "third"},
    {kColliding[3], "fourth"},
    {kColliding[4], "fifth"},
}};
// The index is built from kRows during compilation, so kTable needs no start-up work.
constexpr auto kIndex = buildCodeIndex(kRows);
constexpr CodeNameTable kTable{kRows, kIndex};

TEST(CodeTable, FindsEveryRowWhenProbesWrapAround) {
  for (const CodeName& row : kRows) {
    const CodeName* found = kTable.find(row.code);
    ASSERT_NE(found, nullptr) << row.code;
    EXPECT_EQ(found->name, row.name);
  }
}

// kColliding[5] hashes to slot 15 like every row, so find must walk the wrapped run and still
// report no match. -1 checks a negative code.
TEST(CodeTable, CodeWithoutRowIsNotFoundEvenWhenItsSlotIsTaken) {
  EXPECT_EQ(kTable.find(kColliding[5]), nullptr);
  EXPECT_EQ(kTable.find(-1), nullptr);
}

// The name match is exact: case differs in "Third", a trailing space in "third ", and the empty
// name has no row.
TEST(CodeTable, FindsNamesExactly) {
  ASSERT_NE(kTable.findName("third"), nullptr);
  EXPECT_EQ(kTable.findName("third")->code, kColliding[2]);
  EXPECT_EQ(kTable.findName("Third"), nullptr);
  EXPECT_EQ(kTable.findName("third "), nullptr);
  EXPECT_EQ(kTable.findName(""), nullptr);
}

// These static_asserts only compile if find and size work in constant expressions.
TEST(CodeTable, LooksUpAtCompileTime) {
  static_assert(kTable.find(kColliding[4])->name == "fifth");
  static_assert(kTable.size() == 5);
}

}  // namespace
}  // namespace DZSDK
