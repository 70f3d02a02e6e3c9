#pragma once

#include <string_view>

namespace tavo::photos {

// The library's name for the user. On this platform the photo library is
// Pictavo's own, so it is named as such (see docs/platform-texts.md).
inline constexpr std::string_view displayName = "Pictavo Photos library";

inline constexpr std::string_view kind = "apple.photos";

inline constexpr std::string_view notDeterminedText = "Photos library access has not been granted.";
inline constexpr std::string_view deniedText =
    "Photos library access was denied. Allow it in Pictavo's Settings → Destination.";

// The notice logged when the user was really asked.
inline constexpr std::string_view askedPrefix = "Asked the photo library for Photos access; answer: ";

}  // namespace tavo::photos
