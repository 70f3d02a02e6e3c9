#pragma once

// The small status symbols of the destination chooser, drawn here in their
// tint so they look the same under every icon theme.

#include "Pictavo/Models/DestinationChooserContent.hpp"

#include <QColor>
#include <QPixmap>

class QWidget;

namespace tavo {

// The colour of a tint on `widget`'s palette (secondary is the windows' one
// secondary text colour).
QColor tintColor(DestinationChooserContent::Tint tint, const QWidget& widget);

// The symbol at `size` logical pixels, for `widget`'s screen.
QPixmap symbolPixmap(DestinationChooserContent::Symbol symbol, const QColor& color, int size, const QWidget& widget);

}  // namespace tavo
