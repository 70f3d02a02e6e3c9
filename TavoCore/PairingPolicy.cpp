/*
 * Encodes a pairing policy to JSON as its raw text and decodes it back. Any text that
 * pairingPolicyFromRawValue refuses is reported as corrupted data, with the text in the message.
 */
#include "TavoCore/PairingPolicy.hpp"

#include "TavoRuntime/JSONCoding.hpp"

#include <string>

namespace tavo {

Json JSONCoding<PairingPolicy>::encode(PairingPolicy value, const Encoder&) { return std::string(rawValue(value)); }

PairingPolicy JSONCoding<PairingPolicy>::decode(const Decoder& decoder) {
    const auto text = decoder.decode<std::string>();
    if (auto policy = pairingPolicyFromRawValue(text)) return *policy;
    throw decoder.dataCorrupted("Cannot initialize PairingPolicy from invalid String value " + text);
}

}  // namespace tavo
