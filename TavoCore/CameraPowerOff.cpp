/*
 * Codes the power-off result as a tagged JSON case: turnedOff carries no payload, and failed
 * carries its message under the key "_0".
 */
#include "TavoCore/CameraPowerOff.hpp"

#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

Json JSONCoding<CameraPowerOff>::encode(const CameraPowerOff& value, const Encoder& encoder) {
    if (value.caseOf() == CameraPowerOff::Case::turnedOff) return taggedCase("turnedOff");
    return taggedCase("failed", RecordEncoder(encoder).field("_0", value.message()).json());
}

CameraPowerOff JSONCoding<CameraPowerOff>::decode(const Decoder& decoder) {
    const TaggedCase tagged = decoder.tagged(typeName, {"turnedOff", "failed"});
    // Any other case name decodes as failed, reading the message back from "_0".
    if (tagged.name == "turnedOff") return CameraPowerOff::turnedOff();
    return CameraPowerOff::failed(tagged.payload.decode<std::string>("_0"));
}

}  // namespace tavo
