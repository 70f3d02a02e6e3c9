/*
 * Turns menu bar colour roles and symbol names into colours and icons. menuBarColour derives the
 * grey roles from the palette's text colour by lowering its alpha and takes the accent roles from
 * fixed helpers. menuBarSymbol draws the battery and power glyphs itself with QPainter, uses
 * drawCameraGlyph for the camera names, and passes every other name to appSymbol.
 */
#include "Pictavo/Views/MenuBarPalette.hpp"

#include "Pictavo/Models/MenuBarGlyph.hpp"
#include "Pictavo/Views/AppSymbols.hpp"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

namespace tavo {

QColor menuBarColour(MenuBarColor role, const QPalette& palette) {
    const QColor text = palette.color(QPalette::WindowText);
    // Alpha runs from 0 to 255, so secondary keeps about 59 percent of the text's opacity,
    // tertiary about 39 percent and quaternary about 24 percent.
    const auto faded = [&](int alpha) {
        QColor c = text;
        c.setAlpha(alpha);
        return c;
    };
    switch (role) {
        case MenuBarColor::primary: return text;
        case MenuBarColor::secondary: return faded(150);
        case MenuBarColor::tertiary: return faded(100);
        case MenuBarColor::quaternary: return faded(60);
        case MenuBarColor::blue: return menuBarBlue();
        case MenuBarColor::green: return menuBarGreen();
        case MenuBarColor::orange: return menuBarOrange();
        case MenuBarColor::yellow: return menuBarYellow();
        case MenuBarColor::red: return menuBarRed();
    }
    return text;
}

namespace {

// A battery outline filled to `level`, with a bolt when on external power.
QPixmap drawBattery(const QColor& colour, int size, double level, bool bolt) {
    // The pixmap is twice as wide as it is high. For size 16 the body starts at x 1, y 3.52 and
    // measures 26.8 by 8.96, with a line about 1.14 wide, max(1, 16/14).
    const int width = size * 2;
    QPixmap pixmap(width, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QRectF body(1, 0.22 * s, width - 0.2 * s - 2, 0.56 * s);
    painter.setPen(QPen(colour, std::max(1.0, s / 14.0)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(body, 0.12 * s, 0.12 * s);
    painter.fillRect(QRectF(body.right() + 0.05 * s, 0.38 * s, 0.12 * s, 0.24 * s), colour);
    const QRectF inner = body.adjusted(0.1 * s, 0.1 * s, -0.1 * s, -0.1 * s);
    // The fill is inset 0.1 times the size inside the outline, and its width is the level clamped
    // to 0 through 1, so a level of 0.5 fills half the inner width.
    painter.fillRect(QRectF(inner.left(), inner.top(), inner.width() * std::clamp(level, 0.0, 1.0), inner.height()), colour);
    if (bolt) {
        QPainterPath path;
        const qreal cx = body.center().x();
        path.moveTo(cx + 0.10 * s, 0.06 * s);
        path.lineTo(cx - 0.22 * s, 0.56 * s);
        path.lineTo(cx + 0.02 * s, 0.56 * s);
        path.lineTo(cx - 0.10 * s, 0.94 * s);
        path.lineTo(cx + 0.22 * s, 0.44 * s);
        path.lineTo(cx - 0.02 * s, 0.44 * s);
        path.closeSubpath();
        // The bolt uses fixed colours rather than the given colour, so it stays visible over a
        // full fill.
        painter.setPen(QPen(QColor(0, 0, 0, 160), 1));
        painter.setBrush(QColor(255, 255, 255));
        painter.drawPath(path);
    }
    return pixmap;
}

QPixmap drawPower(const QColor& colour, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(QPen(colour, std::max(1.5, s / 9.0), Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles count sixteenths of a degree anticlockwise from three o'clock, so starting at
    // 120 degrees and sweeping 300 leaves a 60-degree gap at the top, where the vertical stroke
    // enters.
    painter.drawArc(QRectF(0.15 * s, 0.18 * s, 0.7 * s, 0.7 * s), 120 * 16, 300 * 16);
    painter.drawLine(QPointF(0.5 * s, 0.08 * s), QPointF(0.5 * s, 0.48 * s));
    return pixmap;
}

}  // namespace

QIcon menuBarSymbol(std::string_view symbol, const QColor& colour, int size) {
    // Any name starting with battery.100percent is drawn full; the exact names for 75, 50 and 25
    // percent get those fractions; any other battery name draws an empty outline. A .bolt suffix
    // adds the bolt.
    if (symbol.starts_with("battery.")) {
        const bool bolt = symbol.ends_with(".bolt");
        double level = 0;
        if (symbol.starts_with("battery.100percent")) level = 1.0;
        if (symbol == "battery.75percent") level = 0.75;
        if (symbol == "battery.50percent") level = 0.5;
        if (symbol == "battery.25percent") level = 0.25;
        return QIcon(drawBattery(colour, size, level, bolt));
    }
    if (symbol == "camera.fill" || symbol == "camera") return QIcon(drawCameraGlyph(colour, size));
    if (symbol == "power") return QIcon(drawPower(colour, size));
    // A notice's warning sign keeps its own colour: orange, like a warning anywhere.
    if (symbol == "exclamationmark.triangle" && !colour.isValid()) return appSymbol(symbol, menuBarOrange());
    return appSymbol(symbol, colour);
}

}  // namespace tavo
