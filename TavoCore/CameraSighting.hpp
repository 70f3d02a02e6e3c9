#pragma once

#include "TavoCore/CameraEndpoint.hpp"
#include "TavoCore/CameraIdentity.hpp"
#include "TavoCore/CameraSourceKind.hpp"

#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <optional>
#include <string>

namespace tavo {

// A camera seen by a browser: identity and provider kind when the browser
// could establish them, where and when it was seen, and by what means
// ("ssdp", "vuva-sdk").
struct CameraSighting {
    std::optional<CameraIdentity> identity;
    CameraEndpoint endpoint;
    std::optional<CameraSourceKind> sourceKind;
    Date seenAt;
    std::string via;

    friend bool operator==(const CameraSighting& a, const CameraSighting& b) {
        return a.identity == b.identity && a.endpoint == b.endpoint && a.sourceKind == b.sourceKind &&
               a.seenAt == b.seenAt && textEqual(a.via, b.via);
    }
};

}  // namespace tavo

template <>
struct std::hash<tavo::CameraSighting> {
    std::size_t operator()(const tavo::CameraSighting& s) const noexcept {
        return tavo::Hasher().combineAll(s.identity, s.endpoint, s.sourceKind, s.seenAt, s.via).finalize();
    }
};
