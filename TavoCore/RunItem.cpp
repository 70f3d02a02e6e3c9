/*
 * Turns a run item's kind to and from its raw text, and codes a whole RunItem as a JSON record of
 * its five fields. The kind is stored as text, so an item fails to decode when its kind text is
 * not one of the three raw values.
 */
#include "TavoCore/RunItem.hpp"

#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

std::optional<RunItem::Kind> runItemKindFromRawValue(std::string_view text) {
    // Each kind is tried against its raw text, so the accepted texts are exactly those rawValue
    // returns. A new kind must be added to this list as well.
    for (auto kind : {RunItem::Kind::warning, RunItem::Kind::failure, RunItem::Kind::leftAlone}) {
        if (rawValue(kind) == text) return kind;
    }
    return std::nullopt;
}

Json JSONCoding<RunItem::Kind>::encode(RunItem::Kind value, const Encoder&) { return std::string(rawValue(value)); }

RunItem::Kind JSONCoding<RunItem::Kind>::decode(const Decoder& decoder) {
    const auto text = decoder.decode<std::string>();
    if (auto kind = runItemKindFromRawValue(text)) return *kind;
    throw decoder.dataCorrupted("Cannot initialize Kind from invalid String value " + text);
}

Json JSONCoding<RunItem>::encode(const RunItem& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("runID", value.runID)
        .field("sequence", value.sequence)
        .field("kind", value.kind)
        .field("filename", value.filename)
        .field("message", value.message)
        .json();
}

RunItem JSONCoding<RunItem>::decode(const Decoder& decoder) {
    const RecordDecoder r = decoder.record(typeName);
    RunItem item;
    item.runID = r.decode<std::string>("runID");
    item.sequence = r.decode<std::int64_t>("sequence");
    // Goes through the Kind coding above, so a record with an unknown kind text throws here.
    item.kind = r.decode<RunItem::Kind>("kind");
    item.filename = r.decode<std::string>("filename");
    item.message = r.decode<std::string>("message");
    return item;
}

}  // namespace tavo
