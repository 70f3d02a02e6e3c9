/*
 * Gives AssetFingerprint its equality, JSON coding and hash. Equality compares file names with
 * textEqual and the optional size and date exactly. The encoder always writes the name but the
 * size and date only when present, and the decoder rebuilds the struct in member order.
 */
#include "TavoCore/AssetFingerprint.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"
#include "TavoRuntime/UnicodeText.hpp"

namespace tavo {

bool operator==(const AssetFingerprint& a, const AssetFingerprint& b) {
    return textEqual(a.filename, b.filename) && a.byteCount == b.byteCount && a.captureDate == b.captureDate;
}

Json JSONCoding<AssetFingerprint>::encode(const AssetFingerprint& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("filename", value.filename)
        .optionalField("byteCount", value.byteCount)
        .optionalField("captureDate", value.captureDate)
        .json();
}

AssetFingerprint JSONCoding<AssetFingerprint>::decode(const Decoder& decoder) {
    const RecordDecoder record = decoder.record(typeName);
    // Only filename is required; a missing byteCount or captureDate key decodes as nullopt.
    return AssetFingerprint{record.decode<std::string>("filename"), record.decodeIfPresent<std::int64_t>("byteCount"),
                            record.decodeIfPresent<Date>("captureDate")};
}

}  // namespace tavo

std::size_t std::hash<tavo::AssetFingerprint>::operator()(const tavo::AssetFingerprint& value) const noexcept {
    // Combines the three fields that equality compares.
    return tavo::Hasher().combineAll(value.filename, value.byteCount, value.captureDate).finalize();
}
