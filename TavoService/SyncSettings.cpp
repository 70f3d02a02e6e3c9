/*
 * Writes all five sync settings as named JSON fields and reads them back, filling any absent field
 * from a default-constructed SyncSettings, so a record missing fields still decodes. The hash
 * combines the same five values, with the pairing policy as its raw text.
 */
#include "TavoService/SyncSettings.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

Json JSONCoding<SyncSettings>::encode(const SyncSettings& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("includeVideos", value.includeVideos)
        .field("pairing", value.pairing)
        .field("reviewBeforeImport", value.reviewBeforeImport)
        .field("syncAutomatically", value.syncAutomatically)
        .field("powerOffAfterImport", value.powerOffAfterImport)
        .json();
}

SyncSettings JSONCoding<SyncSettings>::decode(const Decoder& decoder) {
    const RecordDecoder record = decoder.record(typeName);
    // Defaults come from the struct's own initializers, so changing one there changes what a
    // missing field decodes to.
    const SyncSettings defaults;
    return SyncSettings{
        record.decodeIfPresent<bool>("includeVideos").value_or(defaults.includeVideos),
        record.decodeIfPresent<PairingPolicy>("pairing").value_or(defaults.pairing),
        record.decodeIfPresent<bool>("reviewBeforeImport").value_or(defaults.reviewBeforeImport),
        record.decodeIfPresent<bool>("syncAutomatically").value_or(defaults.syncAutomatically),
        record.decodeIfPresent<bool>("powerOffAfterImport").value_or(defaults.powerOffAfterImport),
    };
}

}  // namespace tavo

std::size_t std::hash<tavo::SyncSettings>::operator()(const tavo::SyncSettings& v) const noexcept {
    return tavo::Hasher()
        .combineAll(v.includeVideos, std::string(tavo::rawValue(v.pairing)), v.reviewBeforeImport, v.syncAutomatically,
                    v.powerOffAfterImport)
        .finalize();
}
