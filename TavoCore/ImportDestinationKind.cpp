/*
 * Codes a destination kind in JSON as its bare raw text string, with no wrapping record, and reads
 * it back the same way.
 */
#include "TavoCore/ImportDestinationKind.hpp"

#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

Json JSONCoding<ImportDestinationKind>::encode(const ImportDestinationKind& value, const Encoder&) { return value.rawValue; }

ImportDestinationKind JSONCoding<ImportDestinationKind>::decode(const Decoder& decoder) { return ImportDestinationKind{decoder.decode<std::string>()}; }

}  // namespace tavo
