/*
 * Converts a ScanState to and from a JSON record and hashes it. The two keys and the excluded day
 * set are always written and required on read. The two optional dates go through optionalField and
 * decodeIfPresent. Encode and decode use the same five member names.
 */
#include "TavoCore/ScanState.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

Json JSONCoding<ScanState>::encode(const ScanState& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("cameraKey", value.cameraKey)
        .field("destinationKey", value.destinationKey)
        .optionalField("backfillCutoff", value.backfillCutoff)
        .optionalField("completedAt", value.completedAt)
        .field("excludedDays", value.excludedDays)
        .json();
}

ScanState JSONCoding<ScanState>::decode(const Decoder& decoder) {
    const RecordDecoder r = decoder.record(typeName);
    ScanState state;
    state.cameraKey = r.decode<std::string>("cameraKey");
    state.destinationKey = r.decode<std::string>("destinationKey");
    // A missing date reads back as absent rather than failing the whole record.
    state.backfillCutoff = r.decodeIfPresent<Date>("backfillCutoff");
    state.completedAt = r.decodeIfPresent<Date>("completedAt");
    state.excludedDays = r.decode<std::set<DayKey>>("excludedDays");
    return state;
}

}  // namespace tavo

std::size_t std::hash<tavo::ScanState>::operator()(const tavo::ScanState& v) const noexcept {
    // excludedDays is ordered, so equal sets feed the same sequence.
    return tavo::Hasher().combineAll(v.cameraKey, v.destinationKey, v.backfillCutoff, v.completedAt, v.excludedDays).finalize();
}
