#pragma once

// The symbols of the windows that an icon theme may lack or draw as something
// else (a camera tile showing a computer, a folder for "add"): drawn here as
// vector paths in one colour, so they look the same on every desktop and stay
// sharp at any size. Names are the symbol names the views use
// ("camera.fill", "gearshape", "plus", ...).

#include <QColor>
#include <QIcon>

#include <string_view>
#include <vector>

class QPainter;
class QRectF;

namespace tavo {

// Every name appSymbol draws.
const std::vector<std::string_view>& appSymbolNames();
bool hasAppSymbol(std::string_view name);

// The symbol as a scalable icon in `colour` (fainter when disabled); a null
// icon for a name not drawn here.
QIcon appSymbol(std::string_view name, const QColor& colour);

// Paints the symbol centred in `box` (its shorter side is the symbol's size);
// false when the name is not drawn here.
bool paintAppSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& colour);

}  // namespace tavo
