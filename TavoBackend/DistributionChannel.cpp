/*
 * Converts the channel to and from its raw text, which is also its JSON form; decoding accepts
 * only the two exact texts.
 */
#include "TavoBackend/DistributionChannel.hpp"

#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

std::string_view rawValue(DistributionChannel channel) {
    switch (channel) {
        case DistributionChannel::appStore: return "app-store";
        case DistributionChannel::direct: return "direct";
    }
    // Reached only for a value outside the enumeration, which then reads as app-store.
    return "app-store";
}

std::optional<DistributionChannel> distributionChannel(std::string_view rawValue) {
    if (rawValue == "app-store") return DistributionChannel::appStore;
    if (rawValue == "direct") return DistributionChannel::direct;
    return std::nullopt;
}

Json JSONCoding<DistributionChannel>::encode(DistributionChannel channel, const Encoder&) { return std::string(rawValue(channel)); }

DistributionChannel JSONCoding<DistributionChannel>::decode(const Decoder& decoder) {
    const auto text = decoder.decode<std::string>();
    if (const auto channel = distributionChannel(text)) return *channel;
    // Unlike distributionChannel, unknown text here is an error naming the text, not a fallback.
    throw decoder.dataCorrupted("Cannot initialize DistributionChannel from invalid String value " + text);
}

}  // namespace tavo
