#pragma once

// The type scale, colours and symbol images of the Sync window, in one place so
// the panes stay consistent with each other.

#include "Pictavo/Views/SyncWindowTint.hpp"

#include <QColor>
#include <QFont>
#include <QPixmap>

#include <string_view>

class QLabel;
class QWidget;

namespace tavo::syncstyle {

enum class TextStyle { title2, title3, body, callout, caption };

// The application font scaled to the style; `semibold` where a pane asks for it.
QFont font(TextStyle style, bool semibold = false);
// The same font with digits of equal width.
QFont monospacedDigits(QFont font);
// The body size in the monospaced design (fingerprints).
QFont monospaced();

QColor green();
QColor orange();
QColor red();
QColor blue();
QColor accent();
// The colour of a header tile's tint.
QColor tintColour(syncwindow::Tint tint);
QColor primaryText();
QColor secondaryText();
QColor tertiaryText();

// A named symbol drawn in one colour at `pointSize`. The status symbols
// ("checkmark.circle.fill", "xmark.circle.fill", "exclamationmark.triangle.fill",
// "stop.circle.fill", "circle", "circle.inset.filled", "info.circle",
// "lock.shield", "tray.and.arrow.down", "arrow.uturn.backward") are drawn here; the others come from the icon theme (with a standard-icon fallback),
// tinted to the colour.
QPixmap symbol(std::string_view name, int pointSize, const QColor& colour, const QWidget* forWidget = nullptr);

// Wraps the label's text at `width` and makes it exactly as tall as the
// wrapped text, so it is never cut short (layouts that centre a widget size it
// by its plain size hint). Call again after the text changes.
void wrapToWidth(QLabel* label, int width);

// A label in the given style and colour, word-wrapped when `wraps`.
QLabel* label(const QString& text, TextStyle style, const QColor& colour, bool semibold = false, QWidget* parent = nullptr);

}  // namespace tavo::syncstyle
