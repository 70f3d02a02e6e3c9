#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace DZSDK {

// One row of a code-name table.
struct CodeName {
  std::int32_t code;
  std::string_view name;
};

// A fixed table of rows keyed by a signed 32-bit code, with an open-addressing
// hash index built at compile time. Rows and index are constant data, so a
// table is complete before any code runs, needs no lock and is never torn
// down. Row types carry at least a `code` member; tables whose rows carry a
// `name` can also be searched by name.
template <class Row>
class CodeTable {
 public:
  static constexpr std::uint16_t kEmptySlot = 0xFFFF;

  constexpr CodeTable(std::span<const Row> rows, std::span<const std::uint16_t> slots) noexcept
      : rows_(rows), slots_(slots) {}

  // The row of code, or nullptr.
  constexpr const Row* find(std::int32_t code) const noexcept {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t slot = hashSlot(code, slots_.size());; slot = (slot + 1) & mask) {
      const std::uint16_t index = slots_[slot];
      if (index == kEmptySlot) return nullptr;
      if (rows_[index].code == code) return &rows_[index];
    }
  }

  // The first row, in table order, whose name equals name byte for byte.
  constexpr const Row* findName(std::string_view name) const noexcept {
    for (const Row& row : rows_) {
      if (row.name == name) return &row;
    }
    return nullptr;
  }

  constexpr std::span<const Row> rows() const noexcept { return rows_; }
  constexpr std::size_t size() const noexcept { return rows_.size(); }

  // Fibonacci hashing: the top bits of the product index a power-of-two
  // slot count (at most 2^16 slots).
  static constexpr std::size_t hashSlot(std::int32_t code, std::size_t slotCount) noexcept {
    const std::uint32_t mixed = static_cast<std::uint32_t>(code) * 0x9E3779B1u;
    return static_cast<std::size_t>(mixed >> (32 - std::countr_zero(slotCount)));
  }

 private:
  std::span<const Row> rows_;
  std::span<const std::uint16_t> slots_;
};

using CodeNameTable = CodeTable<CodeName>;

// At least twice as many slots as rows keeps probe runs short.
consteval std::size_t codeIndexSlotCount(std::size_t rowCount) {
  std::size_t slots = 2;
  while (slots < 2 * rowCount) slots *= 2;
  return slots;
}

// Builds the hash index of rows. A code that occurs twice stops the build:
// every table maps a code to exactly one row.
template <class Row, std::size_t N>
consteval auto buildCodeIndex(const std::array<Row, N>& rows) {
  static_assert(N < CodeTable<Row>::kEmptySlot, "row index must fit below the empty-slot mark");
  static_assert(codeIndexSlotCount(N) <= (std::size_t{1} << 16), "hashSlot takes at most 16 bits");
  std::array<std::uint16_t, codeIndexSlotCount(N)> slots{};
  for (auto& slot : slots) slot = CodeTable<Row>::kEmptySlot;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = 0; i < N; ++i) {
    std::size_t slot = CodeTable<Row>::hashSlot(rows[i].code, slots.size());
    while (slots[slot] != CodeTable<Row>::kEmptySlot) {
      if (rows[slots[slot]].code == rows[i].code) throw "a code occurs twice in one table";
      slot = (slot + 1) & mask;
    }
    slots[slot] = static_cast<std::uint16_t>(i);
  }
  return slots;
}

}  // namespace DZSDK
