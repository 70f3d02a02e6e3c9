/*
 * Maps a registered camera to and from a JSON record of its three members, and hashes it from the
 * same members, with the sync settings taken field by field.
 */
#include "TavoService/ConfiguredCamera.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

Json JSONCoding<ConfiguredCamera>::encode(const ConfiguredCamera& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("configuration", value.configuration)
        .field("sync", value.sync)
        .field("addedAt", value.addedAt)
        .json();
}

ConfiguredCamera JSONCoding<ConfiguredCamera>::decode(const Decoder& decoder) {
    const RecordDecoder record = decoder.record(typeName);
    return ConfiguredCamera{record.decode<CameraConfiguration>("configuration"), record.decode<SyncSettings>("sync"),
                            record.decode<Date>("addedAt")};
}

}  // namespace tavo

std::size_t std::hash<tavo::ConfiguredCamera>::operator()(const tavo::ConfiguredCamera& v) const noexcept {
    const auto& s = v.sync;
    // Combines the configuration, each sync field and the date. Pairing enters the hash as its
    // raw-value string.
    return tavo::Hasher()
        .combineAll(v.configuration, s.includeVideos, std::string(tavo::rawValue(s.pairing)), s.reviewBeforeImport,
                    s.syncAutomatically, s.powerOffAfterImport, v.addedAt)
        .finalize();
}
