/*
 * Converts ledger statuses to and from their raw text, codes ledger records as JSON records with
 * named fields, and hashes a record over all its fields. Optional fields are written only when set
 * and read back as absent when missing, while required fields must be present. The hash uses the
 * status's raw text, the same spelling as its JSON form.
 */
#include "TavoCore/LedgerRecord.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

// Tries the three statuses in turn and returns the first whose raw text matches exactly; any other
// text gives nullopt.
std::optional<LedgerStatus> ledgerStatusFromRawValue(std::string_view text) {
    for (auto status : {LedgerStatus::imported, LedgerStatus::alreadyPresent, LedgerStatus::excluded}) {
        if (rawValue(status) == text) return status;
    }
    return std::nullopt;
}

Json JSONCoding<LedgerStatus>::encode(LedgerStatus value, const Encoder&) { return std::string(rawValue(value)); }

LedgerStatus JSONCoding<LedgerStatus>::decode(const Decoder& decoder) {
    const auto text = decoder.decode<std::string>();
    if (auto status = ledgerStatusFromRawValue(text)) return *status;
    // Unknown text is thrown as corrupted data rather than mapped to a default, so a bad row is
    // never read as some other status.
    throw decoder.dataCorrupted("Cannot initialize LedgerStatus from invalid String value " + text);
}

// These field names must match the ones decode reads; required fields always appear, optional ones
// only when set.
Json JSONCoding<LedgerRecord>::encode(const LedgerRecord& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("cameraKey", value.cameraKey)
        .field("destinationKey", value.destinationKey)
        .field("fingerprint", value.fingerprint)
        .field("status", value.status)
        .optionalField("contentHash", value.contentHash)
        .optionalField("externalIdentifier", value.externalIdentifier)
        .field("flagged", value.flagged)
        .optionalField("note", value.note)
        .field("recordedAt", value.recordedAt)
        .optionalField("runID", value.runID)
        .json();
}

LedgerRecord JSONCoding<LedgerRecord>::decode(const Decoder& decoder) {
    const RecordDecoder r = decoder.record(typeName);
    LedgerRecord record;
    record.cameraKey = r.decode<std::string>("cameraKey");
    record.destinationKey = r.decode<std::string>("destinationKey");
    record.fingerprint = r.decode<AssetFingerprint>("fingerprint");
    record.status = r.decode<LedgerStatus>("status");
    // decodeIfPresent leaves a missing key as nullopt, so records written without these fields
    // still decode.
    record.contentHash = r.decodeIfPresent<std::string>("contentHash");
    record.externalIdentifier = r.decodeIfPresent<std::string>("externalIdentifier");
    record.flagged = r.decode<bool>("flagged");
    record.note = r.decodeIfPresent<std::string>("note");
    record.recordedAt = r.decode<Date>("recordedAt");
    record.runID = r.decodeIfPresent<std::string>("runID");
    return record;
}

}  // namespace tavo

// Combines every field in declaration order, with the status as its raw text.
std::size_t std::hash<tavo::LedgerRecord>::operator()(const tavo::LedgerRecord& v) const noexcept {
    return tavo::Hasher()
        .combineAll(v.cameraKey, v.destinationKey, v.fingerprint, tavo::rawValue(v.status), v.contentHash,
                    v.externalIdentifier, v.flagged, v.note, v.recordedAt, v.runID)
        .finalize();
}
