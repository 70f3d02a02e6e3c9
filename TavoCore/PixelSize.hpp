/*
 * Declares a size in pixels with its text form, member-wise equality, JSON coding and hash.
 */
#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavo {

// Both values are signed 64-bit and default to 0; nothing in this type requires them to be
// positive.
struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    // "600×400" (U+00D7, no spaces).
    std::string description() const;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

template <>
struct JSONCoding<PixelSize> {
    static constexpr std::string_view typeName = "PixelSize";
    static Json encode(const PixelSize& value, const Encoder& encoder);
    static PixelSize decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::PixelSize> {
    std::size_t operator()(const tavo::PixelSize& value) const noexcept;
};
