#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavo {

// A failure the library reports to a change's completion handler.
struct PhotoLibraryError {
    // The library's error domain; its codes are the PhotoLibraryErrorCode values.
    static constexpr std::string_view photosErrorDomain = "PHPhotosErrorDomain";

    std::string domain{photosErrorDomain};
    std::int64_t code = 0;
    std::string localizedDescription;

    friend bool operator==(const PhotoLibraryError&, const PhotoLibraryError&) = default;
};

// Codes of the library's own domain. Only userCancelled is relied upon by
// callers; the others only tell failures apart in logs.
enum PhotoLibraryErrorCode : std::int64_t {
    // The user declined the confirmation of a change (a deletion).
    userCancelled = 3072,
    // A resource file is missing, unreadable or not a regular file.
    invalidResource = 3300,
    // The change block asked for nothing the library can apply.
    changeNotSupported = 3301,
    // The library's files or catalogue could not be written.
    storageFailed = 3305,
    // The application has no read-write access.
    accessUserDenied = 3311,
};

}  // namespace tavo
