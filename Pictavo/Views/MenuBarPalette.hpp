#pragma once

#include "Pictavo/Models/MenuBarColor.hpp"

#include <QColor>
#include <QIcon>
#include <QPalette>

#include <string_view>

namespace tavo {

// The panel's colour for a role, in the given palette.
QColor menuBarColour(MenuBarColor role, const QPalette& palette);

// The icon of one of the panel's symbol names ("camera.fill", "power",
// "battery.50percent", "gearshape", ...): battery and camera glyphs are drawn
// in `colour`; the others come from the icon theme, with a drawn or standard
// fallback when the theme has none.
QIcon menuBarSymbol(std::string_view symbol, const QColor& colour, int size = 16);

}  // namespace tavo
