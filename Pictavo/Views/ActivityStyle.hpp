#pragma once

// The type scale, colours and symbols of the Activity window and the live-run
// views, in one place so rows and detail panes match.

#include "Pictavo/Models/RunFormatting.hpp"

#include <QColor>
#include <QFont>
#include <QPixmap>

#include <string_view>

class QLabel;
class QWidget;

namespace tavo::activitystyle {

enum class TextStyle { title2, body, callout, caption };

QFont font(TextStyle style, bool semibold = false, bool medium = false);
QFont monospacedDigits(QFont font);
QFont monospaced();

QColor colour(RunColor colour);
QColor secondaryText();

// A named symbol drawn in one colour, `pixelSize` square. Every symbol the
// Activity views name is drawn here, so it looks the same on every desktop.
QPixmap symbol(std::string_view name, int pixelSize, const QColor& colour);

// A label in the given style and colour; wraps when `wraps`.
QLabel* label(const QString& text, TextStyle style, const QColor& colour, QWidget* parent = nullptr, bool wraps = false);

}  // namespace tavo::activitystyle
