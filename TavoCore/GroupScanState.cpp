/*
 * Writes a group's scan state as a JSON record of six fields and reads it back, with every field
 * read with plain decode.
 */
#include "TavoCore/GroupScanState.hpp"

#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

Json JSONCoding<GroupScanState>::encode(const GroupScanState& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("cameraKey", value.cameraKey)
        .field("destinationKey", value.destinationKey)
        .field("groupName", value.groupName)
        .field("itemCount", value.itemCount)
        .field("videosLeftOut", value.videosLeftOut)
        .field("settledAt", value.settledAt)
        .json();
}

GroupScanState JSONCoding<GroupScanState>::decode(const Decoder& decoder) {
    // Unlike a destination configuration's options, no field here has a default: each is read with
    // decode, not decodeIfPresent, so a new field would need decodeIfPresent to read stored
    // records that lack its key.
    const RecordDecoder r = decoder.record(typeName);
    GroupScanState state;
    state.cameraKey = r.decode<std::string>("cameraKey");
    state.destinationKey = r.decode<std::string>("destinationKey");
    state.groupName = r.decode<std::string>("groupName");
    state.itemCount = r.decode<std::int64_t>("itemCount");
    state.videosLeftOut = r.decode<std::int64_t>("videosLeftOut");
    state.settledAt = r.decode<Date>("settledAt");
    return state;
}

}  // namespace tavo
