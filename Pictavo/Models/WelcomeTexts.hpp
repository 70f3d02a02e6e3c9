#pragma once

// The Welcome window's fixed texts and the one value it keeps.

#include <string_view>

namespace tavo::welcome {

// Written true once the user is done with the welcome (never written false);
// the application reads it at launch to decide whether to show the window.
inline constexpr std::string_view dismissedKey = "Pictavo.welcomeDismissed";

inline constexpr std::string_view windowTitle = "Welcome";
inline constexpr std::string_view title = "Welcome to Pictavo";
inline constexpr std::string_view introduction =
    "Pictavo copies new photos from your camera to your computer over Wi-Fi. It runs from the system tray.";
inline constexpr std::string_view destinationHeading = "Where should photos go?";
inline constexpr std::string_view destinationHint = "You can skip this and choose later in Settings.";
inline constexpr std::string_view nextStep = "Next, add your camera.";
inline constexpr std::string_view continueTitle = "Continue";

}  // namespace tavo::welcome
