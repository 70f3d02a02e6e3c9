#include "Pictavo/Models/ByteCountText.hpp"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <string_view>

namespace tavo {

namespace {

struct ByteUnit {
    std::string_view name;
    int fractionDigits;
};

constexpr std::array<ByteUnit, 7> kUnits{{
    {"bytes", 0}, {"KB", 0}, {"MB", 1}, {"GB", 2}, {"TB", 2}, {"PB", 2}, {"EB", 2},
}};

// "1.50" → "1.5", "2.00" → "2": the adaptive style shows only the digits that carry.
std::string trimmedFixed(double value, int digits) {
    std::string text = fmt::format("{:.{}f}", value, digits);
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

std::string byteCountText(std::int64_t bytes) {
    if (bytes == 0) return "Zero KB";
    const bool negative = bytes < 0;
    // Through double: the magnitude of INT64_MIN does not fit the integer.
    const double magnitude = std::fabs(static_cast<double>(bytes));
    const std::string sign = negative ? "-" : "";
    if (magnitude < 1000) {
        const auto whole = static_cast<std::int64_t>(magnitude);
        return fmt::format("{}{} {}", sign, whole, whole == 1 ? "byte" : "bytes");
    }
    std::size_t unit = 1;
    double scaled = magnitude / 1000.0;
    // Move up a unit when rounding would show 1000 of this one (999,999 bytes is "1 MB").
    while (unit + 1 < kUnits.size()) {
        const double factor = std::pow(10.0, kUnits[unit].fractionDigits);
        if (std::round(scaled * factor) / factor < 1000.0) break;
        scaled /= 1000.0;
        ++unit;
    }
    return fmt::format("{}{} {}", sign, trimmedFixed(scaled, kUnits[unit].fractionDigits), kUnits[unit].name);
}

}  // namespace tavo
