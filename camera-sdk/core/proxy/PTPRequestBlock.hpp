#pragma once

#include <array>
#include <cstdint>

// The parameter block of every property, command and property-list request:
// five u32, the request's code first, then the second request parameter (1
// for cameras whose vendor code version is 310 or more), then zeros. Those
// cameras receive two parameters, the others one.
struct PTPRequestBlock {
    std::array<std::uint32_t, 5> params{};
    std::uint32_t count = 1;

    PTPRequestBlock(std::uint32_t code, std::uint32_t secondParameter) {
        params[0] = code;
        params[1] = secondParameter;
        count = secondParameter == 1 ? 2 : 1;
    }
};

// From this vendor code version on a camera expects the second parameter.
inline constexpr std::int32_t kPTPSecondParameterVersion = 310;
