/*
 * Writes a delivery receipt as a JSON record and reads it back; the external identifier is the
 * only field allowed to be absent.
 */
#include "TavoCore/DeliveryReceipt.hpp"

#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

Json JSONCoding<DeliveryReceipt>::encode(const DeliveryReceipt& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("destinationKind", value.destinationKind)
        .optionalField("externalIdentifier", value.externalIdentifier)
        .field("companionIdentifiers", value.companionIdentifiers)
        .field("deliveredAt", value.deliveredAt)
        .json();
}

DeliveryReceipt JSONCoding<DeliveryReceipt>::decode(const Decoder& decoder) {
    const RecordDecoder record = decoder.record(typeName);
    auto kind = record.decode<ImportDestinationKind>("destinationKind");
    // Only this key is read with decodeIfPresent, so a record without it decodes with no external
    // identifier. The other three keys are read with plain decode.
    auto external = record.decodeIfPresent<std::string>("externalIdentifier");
    auto companions = record.decode<std::vector<std::string>>("companionIdentifiers");
    auto deliveredAt = record.decode<Date>("deliveredAt");
    return DeliveryReceipt{std::move(kind), std::move(external), std::move(companions), deliveredAt};
}

}  // namespace tavo
