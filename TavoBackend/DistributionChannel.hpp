#pragma once

#include "TavoRuntime/JSONCodingFwd.hpp"

#include <optional>
#include <string_view>

namespace tavo {

// How this copy of the application was distributed; the raw value is what the
// service client sends in its distribution header.
enum class DistributionChannel { appStore, direct };

// "app-store" or "direct".
std::string_view rawValue(DistributionChannel channel);
// The channel of exactly "app-store" or "direct"; none for any other text.
std::optional<DistributionChannel> distributionChannel(std::string_view rawValue);

template <>
struct JSONCoding<DistributionChannel> {
    static constexpr std::string_view typeName = "DistributionChannel";
    static Json encode(DistributionChannel channel, const Encoder& encoder);
    static DistributionChannel decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::DistributionChannel> {
    std::size_t operator()(tavo::DistributionChannel channel) const noexcept {
        return std::hash<int>{}(static_cast<int>(channel));
    }
};
