#pragma once

#include <QColor>
#include <QIcon>

#include <optional>

namespace tavo {

// The tray icon's camera glyph. A template glyph (no colour) is drawn in a
// neutral tone and marked as a mask, so desktops that recolour monochrome
// tray icons do so; a coloured one keeps its colour. Each image is made once
// per process and reused.
const QIcon& menuBarTemplateGlyph();
const QIcon& menuBarColouredGlyph(const QColor& colour);

// A camera glyph of `size` pixels in `colour`.
QPixmap drawCameraGlyph(const QColor& colour, int size);

// The fixed colours of the status glyphs and dots (the desktop has no
// system accent set of its own to borrow).
QColor menuBarBlue();
QColor menuBarGreen();
QColor menuBarOrange();
QColor menuBarYellow();
QColor menuBarRed();

}  // namespace tavo
