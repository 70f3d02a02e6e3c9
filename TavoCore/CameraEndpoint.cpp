/*
 * Builds a camera endpoint's short text, its tagged JSON form and its hash. Each function tests
 * for the USB case first and otherwise takes the network case. So they hold only while the variant
 * has exactly these two alternatives.
 */
#include "TavoCore/CameraEndpoint.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

std::string CameraEndpoint::description() const {
    // A USB endpoint reads "usb:" followed by its serial, for example "usb:A1B2".
    if (const auto* usb = getIf<Usb>()) return "usb:" + usb->serial;
    const auto& network = std::get<Network>(value_);
    if (!network.port) return network.host;
    return network.host + ":" + std::to_string(*network.port);
}

Json JSONCoding<CameraEndpoint>::encode(const CameraEndpoint& value, const Encoder& encoder) {
    if (const auto* usb = value.getIf<CameraEndpoint::Usb>()) {
        return taggedCase("usb", RecordEncoder(encoder).field("serial", usb->serial).json());
    }
    const auto& network = std::get<CameraEndpoint::Network>(value.value());
    return taggedCase("network", RecordEncoder(encoder).field("host", network.host).optionalField("port", network.port).json());
}

CameraEndpoint JSONCoding<CameraEndpoint>::decode(const Decoder& decoder) {
    // Any case name other than "usb" takes the network branch below, where the port may be absent
    // from the payload.
    const TaggedCase tagged = decoder.tagged(typeName, {"network", "usb"});
    if (tagged.name == "usb") return CameraEndpoint::usb(tagged.payload.decode<std::string>("serial"));
    return CameraEndpoint::network(tagged.payload.decode<std::string>("host"),
                                   tagged.payload.decodeIfPresent<std::uint16_t>("port"));
}

}  // namespace tavo

std::size_t std::hash<tavo::CameraEndpoint>::operator()(const tavo::CameraEndpoint& value) const noexcept {
    tavo::Hasher hasher;
    // The alternative's index goes in first, so a USB serial and a network host with the same text
    // hash apart.
    hasher.combine(value.value().index());
    if (const auto* usb = value.getIf<tavo::CameraEndpoint::Usb>()) {
        hasher.combine(usb->serial);
    } else {
        const auto& network = std::get<tavo::CameraEndpoint::Network>(value.value());
        hasher.combineAll(network.host, network.port);
    }
    return hasher.finalize();
}
