/*
 * Gives a hardware identifier its display text, its JSON form and its hash. Each of the three
 * functions switches on caseOf(), whose value is the variant's index, so a new alternative needs
 * an arm in each. The JSON form is a tagged case named after the case: single values sit under
 * "_0" and the other case keeps its two parts under "scheme" and "value". decode reads back
 * exactly that shape. The hash mixes the variant index before the payload, so cases with equal
 * text still feed different input.
 */
#include "TavoCore/HardwareIdentifier.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

// Returns a copy of the address only when the variant holds the macAddress case; any other case
// gives nullopt.
std::optional<MACAddress> HardwareIdentifier::macAddressValue() const {
    if (const auto* mac = getIf<MacAddress>()) return mac->address;
    return std::nullopt;
}

std::string HardwareIdentifier::description() const {
    // The fixed prefixes keep the cases apart: serial "123" gives "S/N 123" while USB serial "123"
    // gives "USB 123".
    switch (caseOf()) {
        case Case::macAddress: return std::get<MacAddress>(value_).address.description();
        case Case::serialNumber: return "S/N " + std::get<SerialNumber>(value_).serial;
        case Case::usbSerial: return "USB " + std::get<UsbSerial>(value_).serial;
        case Case::other: {
            const auto& other = std::get<Other>(value_);
            return other.scheme + ":" + other.value;
        }
    }
    // The switch names all four cases, so this only keeps the function returning on every path.
    return {};
}

Json JSONCoding<HardwareIdentifier>::encode(const HardwareIdentifier& value, const Encoder& encoder) {
    switch (value.caseOf()) {
        case HardwareIdentifier::Case::macAddress:
            // The getIf pointer is non-null here because the case was just checked; the same holds
            // in each arm below.
            return taggedCase("macAddress",
                              RecordEncoder(encoder).field("_0", value.getIf<HardwareIdentifier::MacAddress>()->address).json());
        case HardwareIdentifier::Case::serialNumber:
            return taggedCase("serialNumber",
                              RecordEncoder(encoder).field("_0", value.getIf<HardwareIdentifier::SerialNumber>()->serial).json());
        case HardwareIdentifier::Case::usbSerial:
            return taggedCase("usbSerial",
                              RecordEncoder(encoder).field("_0", value.getIf<HardwareIdentifier::UsbSerial>()->serial).json());
        case HardwareIdentifier::Case::other: {
            const auto* other = value.getIf<HardwareIdentifier::Other>();
            return taggedCase("other", RecordEncoder(encoder).field("scheme", other->scheme).field("value", other->value).json());
        }
    }
    // Like description(), a fallback after a switch that already names every case.
    return Json::object();
}

HardwareIdentifier JSONCoding<HardwareIdentifier>::decode(const Decoder& decoder) {
    // The tag is checked against these four names; the last return handles "other", reached once
    // the first three names fail to match.
    const TaggedCase tagged = decoder.tagged(typeName, {"macAddress", "serialNumber", "usbSerial", "other"});
    const RecordDecoder& payload = tagged.payload;
    if (tagged.name == "macAddress") return HardwareIdentifier::macAddress(payload.decode<MACAddress>("_0"));
    if (tagged.name == "serialNumber") return HardwareIdentifier::serialNumber(payload.decode<std::string>("_0"));
    if (tagged.name == "usbSerial") return HardwareIdentifier::usbSerial(payload.decode<std::string>("_0"));
    return HardwareIdentifier::other(payload.decode<std::string>("scheme"), payload.decode<std::string>("value"));
}

}  // namespace tavo

// The variant index goes in first, so serialNumber "X" and usbSerial "X" feed the hasher different
// input.
std::size_t std::hash<tavo::HardwareIdentifier>::operator()(const tavo::HardwareIdentifier& value) const noexcept {
    using HI = tavo::HardwareIdentifier;
    tavo::Hasher hasher;
    hasher.combine(value.value().index());
    switch (value.caseOf()) {
        case HI::Case::macAddress: hasher.combine(value.getIf<HI::MacAddress>()->address); break;
        case HI::Case::serialNumber: hasher.combine(value.getIf<HI::SerialNumber>()->serial); break;
        case HI::Case::usbSerial: hasher.combine(value.getIf<HI::UsbSerial>()->serial); break;
        // Scheme and value are combined in that order, the same two fields equality compares.
        case HI::Case::other: hasher.combineAll(value.getIf<HI::Other>()->scheme, value.getIf<HI::Other>()->value); break;
    }
    return hasher.finalize();
}
