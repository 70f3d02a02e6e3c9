#pragma once

#include "Platform/PhotoLibrary/MediaBoxReader.hpp"

#include <cstdint>
#include <optional>

namespace tavo {

// What the library keeps of a movie (MP4, MOV).
struct MovieHeader {
    // The movie header's creation time, in seconds since 1904-01-01 00:00:00
    // UTC as written (versions 0 and 1).
    std::optional<std::uint64_t> createdSince1904;
    // The first video track's size; 0 when it has none or does not say.
    std::int64_t width = 0;
    std::int64_t height = 0;
};

// Reads the movie header and track headers of a 'moov' box, three levels
// deep at most ('moov', 'trak', 'mdia'), reading fixed fields only. What
// follows a damaged box is not read; what came before it stands.
MovieHeader readMovieHeader(MediaBoxReader& reader, const MediaBox& moov);

}  // namespace tavo
