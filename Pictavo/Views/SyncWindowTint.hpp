#pragma once

namespace tavo::syncwindow {

// The colour of a header's symbol tile.
enum class Tint { blue, orange, green, red };

}  // namespace tavo::syncwindow
