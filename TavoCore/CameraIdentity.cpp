/*
 * Writes a camera identity as a JSON record of vendor, model and hardware identifier, reads it
 * back by the same three keys, and hashes the same three fields.
 */
#include "TavoCore/CameraIdentity.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

Json JSONCoding<CameraIdentity>::encode(const CameraIdentity& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("vendor", value.vendor)
        .field("model", value.model)
        .field("hardwareID", value.hardwareID)
        .json();
}

CameraIdentity JSONCoding<CameraIdentity>::decode(const Decoder& decoder) {
    // These keys must match the ones encode writes, or records written earlier no longer decode.
    const RecordDecoder record = decoder.record(typeName);
    return CameraIdentity{record.decode<std::string>("vendor"), record.decode<std::string>("model"),
                          record.decode<HardwareIdentifier>("hardwareID")};
}

}  // namespace tavo

std::size_t std::hash<tavo::CameraIdentity>::operator()(const tavo::CameraIdentity& v) const noexcept {
    return tavo::Hasher().combineAll(v.vendor, v.model, v.hardwareID).finalize();
}
