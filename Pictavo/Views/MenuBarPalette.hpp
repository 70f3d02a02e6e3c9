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
// "battery.50percent", "gearshape", ...), drawn in `colour` (a warning sign
// given no colour is orange). Every one is drawn here, none comes from the
// desktop's icon theme.
QIcon menuBarSymbol(std::string_view symbol, const QColor& colour, int size = 16);

}  // namespace tavo
