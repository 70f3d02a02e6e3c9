/*
 * Holds a thumbnail's encoded bytes with a format tag; equality and the hash both cover the bytes
 * and the tag together.
 */
#pragma once

#include "TavoRuntime/Bytes.hpp"
#include "TavoRuntime/Hasher.hpp"

#include <cstddef>
#include <cstdint>

namespace tavo {

// An encoded thumbnail exactly as the camera delivered it.
struct ThumbnailImage {
    enum class Format : std::uint8_t { jpeg, heif, unknown };

    Bytes data;
    // A format that was never set reads as unknown.
    Format format = Format::unknown;

    friend bool operator==(const ThumbnailImage&, const ThumbnailImage&) = default;
};

}  // namespace tavo

template <>
struct std::hash<tavo::ThumbnailImage> {
    std::size_t operator()(const tavo::ThumbnailImage& v) const noexcept {
        return tavo::Hasher().combineAll(v.data, v.format).finalize();
    }
};
