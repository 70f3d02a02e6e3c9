/*
 * Gives PixelSize its text form, a JSON record with width and height fields, and a hash over both
 * values.
 */
#include "TavoCore/PixelSize.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

std::string PixelSize::description() const { return std::to_string(width) + "\u00D7" + std::to_string(height); }

Json JSONCoding<PixelSize>::encode(const PixelSize& value, const Encoder& encoder) {
    return RecordEncoder(encoder).field("width", value.width).field("height", value.height).json();
}

PixelSize JSONCoding<PixelSize>::decode(const Decoder& decoder) {
    const RecordDecoder record = decoder.record(typeName);
    // Both keys are required; a record missing either one fails to decode.
    return PixelSize{record.decode<std::int64_t>("width"), record.decode<std::int64_t>("height")};
}

}  // namespace tavo

std::size_t std::hash<tavo::PixelSize>::operator()(const tavo::PixelSize& value) const noexcept {
    // Width and height are combined in order, so 600×400 and 400×600 need not hash alike.
    return tavo::Hasher().combineAll(value.width, value.height).finalize();
}
