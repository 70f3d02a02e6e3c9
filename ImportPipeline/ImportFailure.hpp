#pragma once

#include "TavoCore/CameraAsset.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <string>

namespace tavo {

// One file that was not imported because something went wrong. Identified
// by id; equal over all three fields.
struct ImportFailure {
    UUID id;
    CameraAsset asset;
    // A whole sentence for the user.
    std::string message;

    friend bool operator==(const ImportFailure& a, const ImportFailure& b) {
        return a.id == b.id && a.asset == b.asset && textEqual(a.message, b.message);
    }
};

}  // namespace tavo

template <>
struct std::hash<tavo::ImportFailure> {
    std::size_t operator()(const tavo::ImportFailure& v) const noexcept {
        return tavo::Hasher().combineAll(v.id, v.asset, v.message).finalize();
    }
};
