#pragma once

#include <cstdint>

namespace tavo {

// How much of the library an application may touch.
enum class PhotoAccessLevel : std::int64_t { addOnly = 1, readWrite = 2 };

// The library's answer on access. A library may answer values not listed
// here; callers treat those as a refusal.
enum class PhotoAuthorizationStatus : std::int64_t {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorized = 3,
    limited = 4,
};

}  // namespace tavo
