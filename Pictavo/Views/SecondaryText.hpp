#pragma once

// The one dimmed text colour of the windows: explanations under a control,
// section footers, captions. Dimmed, but always readable.

#include <QColor>

class QPalette;
class QWidget;

namespace tavo {

// The contrast of two opaque colours as the accessibility guidelines measure
// it, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor& foreground, const QColor& background);

// Body text needs at least this contrast against its background to stay readable.
inline constexpr double kReadableContrast = 4.5;

// The palette's text colour blended toward its window colour, as far as it can
// go while keeping readable contrast against that window colour. Opaque, so
// it reads the same over any parent. Works for light and dark palettes alike.
QColor secondaryTextColor(const QPalette& palette);

// The same blend for `text` over any `background` (a list's base, a row).
QColor secondaryTextColor(const QColor& text, const QColor& background);

// `colour` as text on `background`: kept when it already reads there,
// otherwise moved toward black (on a light background) or white (on a dark
// one) just far enough to read, so a green stays a green. Opaque.
QColor readableOn(const QColor& colour, const QColor& background);

// Makes `widget` draw its text in the secondary colour of its own palette.
void useSecondaryText(QWidget& widget);

}  // namespace tavo
