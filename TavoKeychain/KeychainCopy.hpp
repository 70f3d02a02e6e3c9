#pragma once

#include "TavoRuntime/Bytes.hpp"
#include "TavoRuntime/Date.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <cstddef>

namespace tavo {

// One keychain's copy of a secret: its bytes and when it was last modified.
struct KeychainCopy {
    Bytes data;
    Date modified;

    friend bool operator==(const KeychainCopy&, const KeychainCopy&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::KeychainCopy> {
    std::size_t operator()(const tavo::KeychainCopy& copy) const noexcept {
        return tavo::Hasher().combineAll(copy.data, copy.modified).finalize();
    }
};
