/*
 * Supplies the Sync window's fonts, colours, symbol pixmaps and styled labels as free functions.
 * Fonts scale the application font by a fixed ratio per TextStyle; text colours come from the
 * application palette, while the four status colours are fixed RGB values. symbol() paints into a
 * transparent pixmap sized for the device pixel ratio, trying the hand-drawn status marks first
 * and handing any other name to paintAppSymbol. Several marks are cut out of a filled shape in
 * Clear composition mode, which relies on that transparent fill.
 */
#include "Pictavo/Views/SyncWindowStyle.hpp"

#include "Pictavo/Views/AppSymbols.hpp"
#include "Pictavo/Views/SecondaryText.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>

#include <cmath>

namespace tavo::syncstyle {

namespace {

// Sizes relative to the body text, as the platform's type scale sets them.
double scaleOf(TextStyle style) {
    // Ratios against a 13-point body: with a 13-point application font, title2 comes out at 17
    // points and caption at 10.
    switch (style) {
        case TextStyle::title2: return 17.0 / 13.0;
        case TextStyle::title3: return 15.0 / 13.0;
        case TextStyle::body: return 1.0;
        case TextStyle::callout: return 12.0 / 13.0;
        case TextStyle::caption: return 10.0 / 13.0;
    }
    return 1.0;
}

QColor paletteText(double alpha) {
    QColor colour = QApplication::palette().color(QPalette::WindowText);
    colour.setAlphaF(alpha);
    return colour;
}

// Paints a status symbol into a square of side `side`.
bool paintStatusSymbol(QPainter& p, std::string_view name, double side, const QColor& colour) {
    // Each mark fits a box inset by 6% on every side, with a stroke of 9% of the side but at least
    // 1 pixel; a 72-pixel side gives a box from 4.32 to 67.68, a 6.48-pixel stroke and a radius r
    // of 31.68.
    const QRectF box(side * 0.06, side * 0.06, side * 0.88, side * 0.88);
    const double stroke = std::max(1.0, side * 0.09);
    const QPen outline(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // The cutting pen is 20% wider than the outline; it is used only under Clear composition,
    // where its transparent colour does not matter because every pixel it covers is erased.
    const QPen cutOut(Qt::transparent, stroke * 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPointF c = box.center();
    const double r = box.width() / 2;

    if (name == "circle") {
        p.setPen(outline);
        // Shrinking the box by half a stroke keeps the whole outline inside the box instead of
        // letting half of it spill out.
        p.drawEllipse(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
        return true;
    }
    if (name == "circle.inset.filled") {
        p.setPen(outline);
        p.drawEllipse(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(c, r * 0.5, r * 0.5);
        return true;
    }
    if (name == "info.circle") {
        p.setPen(outline);
        p.drawEllipse(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
        // The i's stem runs from just above the centre to half the radius below it; its dot is a
        // small filled circle higher up.
        p.drawLine(QPointF(c.x(), c.y() - r * 0.05), QPointF(c.x(), c.y() + r * 0.5));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(c.x(), c.y() - r * 0.42), stroke * 0.7, stroke * 0.7);
        return true;
    }
    const bool filledCircle =
        name == "checkmark.circle.fill" || name == "xmark.circle.fill" || name == "stop.circle.fill";
    // These three share one filled disc, from which the tick, the cross or the square is then
    // erased.
    if (filledCircle) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(box);
        // Clear mode erases whatever the next shapes cover, leaving see-through marks in the disc;
        // this shows the background only because the pixmap started fully transparent.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(cutOut);
        p.setBrush(Qt::transparent);
        if (name == "checkmark.circle.fill") {
            QPainterPath tick;
            tick.moveTo(c.x() - r * 0.45, c.y() + r * 0.02);
            tick.lineTo(c.x() - r * 0.12, c.y() + r * 0.35);
            tick.lineTo(c.x() + r * 0.45, c.y() - r * 0.32);
            p.drawPath(tick);
        } else if (name == "xmark.circle.fill") {
            const double d = r * 0.35;
            p.drawLine(QPointF(c.x() - d, c.y() - d), QPointF(c.x() + d, c.y() + d));
            p.drawLine(QPointF(c.x() - d, c.y() + d), QPointF(c.x() + d, c.y() - d));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            const double d = r * 0.38;
            p.drawRoundedRect(QRectF(c.x() - d, c.y() - d, 2 * d, 2 * d), d * 0.2, d * 0.2);
        }
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return true;
    }
    if (name == "lock.shield") {
        // Four cubic curves trace a shield symmetric about the vertical centre line: top point,
        // right shoulder, bottom point, left shoulder, and back to the top.
        QPainterPath shield;
        shield.moveTo(c.x(), box.top());
        shield.cubicTo(c.x() + r * 0.45, box.top() + r * 0.2, box.right() - r * 0.1, box.top() + r * 0.2, box.right() - r * 0.1,
                       box.top() + r * 0.25);
        shield.cubicTo(box.right() - r * 0.1, c.y() + r * 0.55, c.x() + r * 0.35, box.bottom() - r * 0.1, c.x(), box.bottom());
        shield.cubicTo(c.x() - r * 0.35, box.bottom() - r * 0.1, box.left() + r * 0.1, c.y() + r * 0.55, box.left() + r * 0.1,
                       box.top() + r * 0.25);
        shield.cubicTo(box.left() + r * 0.1, box.top() + r * 0.2, c.x() - r * 0.45, box.top() + r * 0.2, c.x(), box.top());
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPath(shield);
        // The lock, cut out of the shield.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(c.x() - r * 0.32, c.y() - r * 0.02, r * 0.64, r * 0.48), r * 0.06, r * 0.06);
        p.setPen(QPen(Qt::black, stroke * 0.8));
        p.setBrush(Qt::NoBrush);
        // Qt arc angles are in sixteenths of a degree, so 0 to 180*16 is the upper half of the
        // ellipse, the lock's shackle.
        p.drawArc(QRectF(c.x() - r * 0.2, c.y() - r * 0.38, r * 0.4, r * 0.6), 0, 180 * 16);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return true;
    }
    if (name == "arrow.uturn.backward") {
        // ↩: a line from the left arrowhead to the right, turning down and back.
        const double top = c.y() - r * 0.45;
        const double bottom = c.y() + r * 0.45;
        // The turn's radius is half the gap between the two horizontal runs, so a half circle
        // joins the top line to the bottom one.
        const double turn = (bottom - top) / 2;
        QPainterPath path;
        path.moveTo(box.left() + r * 0.2, top);
        path.lineTo(box.right() - r * 0.15 - turn, top);
        // Starting at 90° and sweeping -180° goes clockwise round the right side, from the top of
        // the circle to its bottom.
        path.arcTo(QRectF(box.right() - r * 0.15 - 2 * turn, top, 2 * turn, 2 * turn), 90, -180);
        path.lineTo(c.x() - r * 0.1, bottom);
        p.setPen(QPen(colour, stroke * 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        QPainterPath head;
        head.moveTo(box.left() + r * 0.55, top - r * 0.35);
        head.lineTo(box.left() + r * 0.2, top);
        head.lineTo(box.left() + r * 0.55, top + r * 0.35);
        p.drawPath(head);
        return true;
    }
    if (name == "tray.and.arrow.down") {
        p.setPen(outline);
        p.setBrush(Qt::NoBrush);
        QPainterPath tray;
        tray.moveTo(box.left() + stroke, c.y() + r * 0.1);
        tray.lineTo(box.left() + stroke, box.bottom() - stroke);
        tray.lineTo(box.right() - stroke, box.bottom() - stroke);
        tray.lineTo(box.right() - stroke, c.y() + r * 0.1);
        p.drawPath(tray);
        p.drawLine(QPointF(c.x(), box.top() + stroke), QPointF(c.x(), c.y() + r * 0.35));
        QPainterPath head;
        head.moveTo(c.x() - r * 0.3, c.y() + r * 0.05);
        head.lineTo(c.x(), c.y() + r * 0.38);
        head.lineTo(c.x() + r * 0.3, c.y() + r * 0.05);
        p.drawPath(head);
        return true;
    }
    if (name == "exclamationmark.triangle.fill") {
        QPainterPath triangle;
        triangle.moveTo(c.x(), box.top() + side * 0.04);
        triangle.lineTo(box.right(), box.bottom() - side * 0.06);
        triangle.lineTo(box.left(), box.bottom() - side * 0.06);
        triangle.closeSubpath();
        p.setPen(QPen(colour, stroke * 0.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(colour);
        p.drawPath(triangle);
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.setPen(cutOut);
        p.drawLine(QPointF(c.x(), c.y() - r * 0.3), QPointF(c.x(), c.y() + r * 0.3));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(QPointF(c.x(), c.y() + r * 0.62), stroke * 0.7, stroke * 0.7);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        return true;
    }
    // An unknown name paints nothing here, so symbol() falls through to paintAppSymbol.
    return false;
}

}  // namespace

QFont font(TextStyle style, bool semibold) {
    QFont f = QApplication::font();
    // A font set in pixels reports a point size of -1, so the base then falls back to 10 points.
    const double base = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    f.setPointSizeF(base * scaleOf(style));
    if (semibold) f.setWeight(QFont::DemiBold);
    return f;
}

QFont monospacedDigits(QFont f) {
    // Qt 6.4 cannot ask for tabular figures (font features arrive in 6.7); the
    // default sans fonts of the desktop already draw digits of equal width.
    return f;
}

QFont monospaced() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(font(TextStyle::body).pointSizeF());
    return f;
}

// The status colours are fixed RGB values and do not follow the palette or a dark theme.
QColor green() { return QColor(0x28, 0xa7, 0x45); }
QColor orange() { return QColor(0xf0, 0x8a, 0x00); }
QColor red() { return QColor(0xe0, 0x3b, 0x30); }
QColor blue() { return QColor(0x0a, 0x7a, 0xf0); }
QColor tintColour(syncwindow::Tint tint) {
    switch (tint) {
        case syncwindow::Tint::blue: return blue();
        case syncwindow::Tint::orange: return orange();
        case syncwindow::Tint::green: return green();
        case syncwindow::Tint::red: return red();
    }
    return blue();
}
// Follows the palette's Highlight, so prominent footer buttons take the platform's selection
// colour.
QColor accent() { return QApplication::palette().color(QPalette::Highlight); }
QColor primaryText() { return paletteText(1.0); }
QColor secondaryText() { return secondaryTextColor(QApplication::palette()); }
// Text never goes fainter than the readable secondary colour.
QColor tertiaryText() { return secondaryText(); }

QPixmap symbol(std::string_view name, int pointSize, const QColor& colour, const QWidget* forWidget) {
    const double ratio = forWidget ? forWidget->devicePixelRatioF() : qApp->devicePixelRatio();
    // Points to pixels at the usual 96 dpi: a 54-point symbol is about 72 pixels.
    const int side = std::max(8, static_cast<int>(std::lround(pointSize * 4.0 / 3.0)));
    // The pixmap is drawn at device resolution: a 12-point symbol is 16 logical pixels, a 32-pixel
    // square at a ratio of 2; anything up to 6 points gets the 8-pixel minimum side.
    const int device = static_cast<int>(std::lround(side * ratio));
    QPixmap pixmap(device, device);
    // The transparent fill gives every symbol see-through corners and is what the Clear-mode
    // cut-outs reveal.
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in its own scope so painting has ended before the pixmap's ratio is
        // set and the pixmap is returned.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The status marks first, then the windows' shared symbols.
        if (!paintStatusSymbol(p, name, device, colour)) paintAppSymbol(p, name, QRectF(0, 0, device, device), colour);
    }
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void wrapToWidth(QLabel* l, int width) {
    l->setWordWrap(true);
    l->setFixedWidth(width);
    // heightForWidth counts the label's own margins too.
    l->setFixedHeight(std::max(0, l->heightForWidth(width)));
}

QLabel* label(const QString& text, TextStyle style, const QColor& colour, bool semibold, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(font(style, semibold));
    QPalette palette = l->palette();
    // readableOn adjusts the requested colour against the label's window background before it is
    // set.
    const QColor readable = readableOn(colour, palette.color(QPalette::Window));
    palette.setColor(QPalette::WindowText, readable);
    // On a parent with a Base background (the day list's even rows) a label
    // draws in the Text role, so both roles carry the colour.
    palette.setColor(QPalette::Text, readableOn(colour, palette.color(QPalette::Base)));
    l->setPalette(palette);
    // Plain text, so characters in the string are never read as rich-text markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace tavo::syncstyle
