// Reads arbitrary text as a capture day. What is accepted must be in range
// and write back as text that reads to the same day.

#include "TavoCore/DayKey.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto day = tavo::DayKey::parse(text);
    if (!day) return 0;
    if (day->month < 1 || day->month > 12 || day->day < 1 || day->day > 31 || day->year < 0) std::abort();
    const auto again = tavo::DayKey::parse(day->description());
    if (!again || !(*again == *day)) std::abort();
    return 0;
}
