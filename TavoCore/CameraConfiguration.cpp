/*
 * Supplies JSON coding and hashing for CameraCredentials and CameraConfiguration. Encoders write
 * required members with field and optional ones with optionalField, so an absent value leaves no
 * key. Decoders read the record under the type's name and rebuild each struct positionally, in
 * member order. A configuration's credentials are nested through the CameraCredentials coding, so
 * a set password is written out.
 */
#include "TavoCore/CameraConfiguration.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/JSONCoding.hpp"

namespace tavo {

Json JSONCoding<CameraCredentials>::encode(const CameraCredentials& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .optionalField("username", value.username)
        .optionalField("password", value.password)
        .optionalField("trustedHostFingerprint", value.trustedHostFingerprint)
        .json();
}

CameraCredentials JSONCoding<CameraCredentials>::decode(const Decoder& decoder) {
    const RecordDecoder record = decoder.record(typeName);
    // All three keys may be missing; each missing key gives nullopt.
    return CameraCredentials{record.decodeIfPresent<std::string>("username"), record.decodeIfPresent<std::string>("password"),
                             record.decodeIfPresent<std::string>("trustedHostFingerprint")};
}

Json JSONCoding<CameraConfiguration>::encode(const CameraConfiguration& value, const Encoder& encoder) {
    return RecordEncoder(encoder)
        .field("id", value.id)
        .field("displayName", value.displayName)
        .field("sourceKind", value.sourceKind)
        .field("identity", value.identity)
        .optionalField("lastKnownEndpoint", value.lastKnownEndpoint)
        .field("credentials", value.credentials)
        .json();
}

CameraConfiguration JSONCoding<CameraConfiguration>::decode(const Decoder& decoder) {
    const RecordDecoder record = decoder.record(typeName);
    // Arguments follow the struct's member order. Only lastKnownEndpoint may be missing; the
    // others are read with decode, which requires them.
    return CameraConfiguration{record.decode<UUID>("id"),
                               record.decode<std::string>("displayName"),
                               record.decode<CameraSourceKind>("sourceKind"),
                               record.decode<CameraIdentity>("identity"),
                               record.decodeIfPresent<CameraEndpoint>("lastKnownEndpoint"),
                               record.decode<CameraCredentials>("credentials")};
}

}  // namespace tavo

std::size_t std::hash<tavo::CameraCredentials>::operator()(const tavo::CameraCredentials& v) const noexcept {
    return tavo::Hasher().combineAll(v.username, v.password, v.trustedHostFingerprint).finalize();
}

std::size_t std::hash<tavo::CameraConfiguration>::operator()(const tavo::CameraConfiguration& v) const noexcept {
    // Hashes the same six fields that equality compares.
    return tavo::Hasher()
        .combineAll(v.id, v.displayName, v.sourceKind, v.identity, v.lastKnownEndpoint, v.credentials)
        .finalize();
}
