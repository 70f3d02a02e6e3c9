#pragma once

#include "TavoCore/CameraAsset.hpp"

#include "TavoRuntime/Hasher.hpp"
#include "TavoRuntime/UUID.hpp"
#include "TavoRuntime/UnicodeText.hpp"

#include <cstddef>
#include <string>

namespace tavo {

// Something about one file that did not stop it (for instance a probable
// duplicate in the destination). Identified by id; equal over all three fields.
struct ImportWarning {
    UUID id;
    CameraAsset asset;
    // A whole sentence for the user.
    std::string message;

    friend bool operator==(const ImportWarning& a, const ImportWarning& b) {
        return a.id == b.id && a.asset == b.asset && textEqual(a.message, b.message);
    }
};

}  // namespace tavo

template <>
struct std::hash<tavo::ImportWarning> {
    std::size_t operator()(const tavo::ImportWarning& v) const noexcept {
        return tavo::Hasher().combineAll(v.id, v.asset, v.message).finalize();
    }
};
