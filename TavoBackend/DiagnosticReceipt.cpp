/*
 * Maps a receipt to and from a JSON object with the keys "id", "reference" and "receivedAt", and
 * hashes the same three fields that equality compares.
 */
#include "TavoBackend/DiagnosticReceipt.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

Json JSONCoding<DiagnosticReceipt>::encode(const DiagnosticReceipt& receipt, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("id", receipt.id)
        .field("reference", receipt.reference)
        .field("receivedAt", receipt.receivedAt)
        .json();
}

DiagnosticReceipt JSONCoding<DiagnosticReceipt>::decode(const Decoder& decoder) {
    const RecordDecoder record = decoder.record(typeName);
    // The initialiser follows the member order id, reference, receivedAt; reordering the members
    // would silently swap the decoded texts.
    return DiagnosticReceipt{
        record.decode<std::string>("id"),
        record.decode<std::string>("reference"),
        record.decode<std::string>("receivedAt"),
    };
}

}  // namespace tavo

std::size_t std::hash<tavo::DiagnosticReceipt>::operator()(const tavo::DiagnosticReceipt& receipt) const noexcept {
    tavo::Hasher hasher;
    hasher.combine(receipt.id);
    hasher.combine(receipt.reference);
    hasher.combine(receipt.receivedAt);
    return hasher.finalize();
}
