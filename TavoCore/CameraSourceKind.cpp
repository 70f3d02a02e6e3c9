/*
 * Turns a camera-source kind into a plain JSON string and back, carrying the raw text unchanged
 * both ways.
 */
#include "TavoCore/CameraSourceKind.hpp"

#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

Json JSONCoding<CameraSourceKind>::encode(const CameraSourceKind& value, const Encoder&) { return value.rawValue; }

CameraSourceKind JSONCoding<CameraSourceKind>::decode(const Decoder& decoder) { return CameraSourceKind{decoder.decode<std::string>()}; }

}  // namespace tavo
