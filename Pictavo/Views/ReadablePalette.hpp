#pragma once

// The application's palette with every text role readable on the background
// it is drawn on. Some styles pair their colours below readable contrast (the
// Fusion style's white on its selection blue is 3.7:1, its placeholder grey
// lower still); this keeps the style's colours and moves only what fails.

#include <QPalette>

#include <utility>
#include <vector>

namespace tavo {

// The text roles and the background role each is drawn on, in the active and
// inactive colour groups (disabled controls are exempt from the contrast rule).
std::vector<std::pair<QPalette::ColorRole, QPalette::ColorRole>> paletteTextPairs();

// `palette` with each pair above made readable: a selection background is
// deepened under its text, every other text colour moved toward black or white.
QPalette readablePalette(QPalette palette);

// Puts readablePalette() of the current application palette in place; called
// once the application exists, before any window.
void useReadablePalette();

}  // namespace tavo
