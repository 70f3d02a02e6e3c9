/*
 * Gives destination configurations text-aware equality, hashing and JSON coding. Options are
 * compared and hashed through canonicalTextMap, which NFC-normalizes keys and values so that
 * differently composed Unicode of the same text counts as equal. The location is written as a
 * tagged case holding either nothing or a bookmark and a path.
 */
#include "TavoCore/DestinationConfiguration.hpp"

#include "TavoCore/TextEquality.hpp"
#include "TavoRuntime/JSONCoding.hpp"

#include "TavoRuntime/Hasher.hpp"

namespace tavo {

std::map<std::string, std::string> canonicalTextMap(const std::map<std::string, std::string>& map) {
    std::map<std::string, std::string> canonical;
    // insert_or_assign lets two keys that differ only in composition collapse into one entry, with
    // the one visited later in the source map's order winning.
    for (const auto& [key, value] : map) canonical.insert_or_assign(nfc(key), nfc(value));
    return canonical;
}

bool operator==(const DestinationConfiguration& a, const DestinationConfiguration& b) {
    // Both sides go through canonicalTextMap, so equality agrees with the hash below, which hashes
    // the same canonical map.
    return a.kind == b.kind && textEqual(a.displayName, b.displayName) && a.location == b.location &&
           canonicalTextMap(a.options) == canonicalTextMap(b.options);
}

Json JSONCoding<DestinationLocation>::encode(const DestinationLocation& value, const Encoder& encoder) {
    if (const auto* directory = value.getIf<DestinationLocation::Directory>()) {
        return taggedCase("directory",
                          RecordEncoder(encoder).field("bookmark", directory->bookmark).field("path", directory->path).json());
    }
    return taggedCase("builtIn");
}

DestinationLocation JSONCoding<DestinationLocation>::decode(const Decoder& decoder) {
    // decoder.tagged is given both accepted tags, so any tag other than builtIn is handled as
    // directory.
    const TaggedCase tagged = decoder.tagged(typeName, {"builtIn", "directory"});
    if (tagged.name == "builtIn") return DestinationLocation::builtIn();
    return DestinationLocation::directory(tagged.payload.decode<Bytes>("bookmark"), tagged.payload.decode<std::string>("path"));
}

Json JSONCoding<DestinationConfiguration>::encode(const DestinationConfiguration& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("kind", value.kind)
        .field("displayName", value.displayName)
        .field("location", value.location)
        .field("options", value.options)
        .json();
}

DestinationConfiguration JSONCoding<DestinationConfiguration>::decode(const Decoder& decoder) {
    const RecordDecoder record = decoder.record(typeName);
    auto kind = record.decode<ImportDestinationKind>("kind");
    auto displayName = record.decode<std::string>("displayName");
    auto location = record.decode<DestinationLocation>("location");
    // Options may be missing from stored JSON, in which case they decode as an empty map.
    auto options = record.decodeIfPresent<std::map<std::string, std::string>>("options");
    return DestinationConfiguration{std::move(kind), std::move(displayName), std::move(location),
                                    options.value_or(std::map<std::string, std::string>{})};
}

}  // namespace tavo

std::size_t std::hash<tavo::DestinationLocation>::operator()(const tavo::DestinationLocation& value) const noexcept {
    tavo::Hasher hasher;
    // The variant index tells builtIn apart from directory before any payload is mixed in.
    hasher.combine(value.value().index());
    if (const auto* directory = value.getIf<tavo::DestinationLocation::Directory>()) {
        hasher.combineAll(directory->bookmark, directory->path);
    }
    return hasher.finalize();
}

std::size_t std::hash<tavo::DestinationConfiguration>::operator()(const tavo::DestinationConfiguration& v) const noexcept {
    tavo::Hasher hasher;
    hasher.combineAll(v.kind, v.displayName, v.location);
    // Hashing the count before the pairs keeps maps of different sizes from lining up into the
    // same sequence.
    const auto options = tavo::canonicalTextMap(v.options);
    hasher.combine(options.size());
    for (const auto& [key, value] : options) hasher.combineAll(key, value);
    return hasher.finalize();
}
