#pragma once

#include <cstdint>

namespace tavo {

// The colours the menu-bar panel speaks in. The models choose a role; the
// panel's views turn it into a colour of the current palette, so the choice
// is testable without a window.
enum class MenuBarColor : std::uint8_t {
    primary,     // the palette's text colour
    secondary,   // dimmed text
    tertiary,    // fainter text: an absent camera
    quaternary,  // faintest: a camera not checked yet
    blue,
    green,
    orange,
    yellow,
    red,
};

}  // namespace tavo
