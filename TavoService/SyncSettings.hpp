#pragma once

#include "TavoCore/PairingPolicy.hpp"
#include "TavoRuntime/JSONCodingFwd.hpp"

#include <cstddef>

namespace tavo {

// A registered camera's own import choices. The store keeps them; others act on them.
struct SyncSettings {
    bool includeVideos = true;
    PairingPolicy pairing = PairingPolicy::combineRawWithCompanion;
    bool reviewBeforeImport = true;
    bool syncAutomatically = false;
    bool powerOffAfterImport = false;

    friend bool operator==(const SyncSettings&, const SyncSettings&) = default;
};

// All five members are always written; on reading, a missing or null member
// takes its default, and a member of the wrong type fails.
template <>
struct JSONCoding<SyncSettings> {
    static constexpr std::string_view typeName = "SyncSettings";
    static Json encode(const SyncSettings& value, const Encoder& encoder);
    static SyncSettings decode(const Decoder& decoder);
};

}  // namespace tavo

template <>
struct std::hash<tavo::SyncSettings> {
    std::size_t operator()(const tavo::SyncSettings& value) const noexcept;
};
