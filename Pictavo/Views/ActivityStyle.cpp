/*
 * Turns the Activity views' named text styles, run colours and symbol names into Qt fonts, colours
 * and pixmaps. Fonts scale the application font's point size and fall back to 10 points when it
 * has none. Colours come from fixed RGB values or from the application palette. symbol paints each
 * shape by hand with QPainter at the screen's device pixel ratio, and splits names ending in
 * .circle.fill (a white mark on a filled disc) from solid shapes. label combines a font with a
 * colour adjusted to read on both the window and the list background.
 */
#include "Pictavo/Views/ActivityStyle.hpp"

#include "Pictavo/Views/SecondaryText.hpp"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <cmath>

namespace tavo::activitystyle {

QFont font(TextStyle style, bool semibold, bool medium) {
    QFont f = QApplication::font();
    // pointSizeF is -1 when the font was sized in pixels, hence the fallback. With a 13-point
    // application font, title2 becomes 20.15, callout 11.96 and caption 10.4 points.
    const qreal base = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
    switch (style) {
        case TextStyle::title2: f.setPointSizeF(base * 1.55); break;
        case TextStyle::body: break;
        case TextStyle::callout: f.setPointSizeF(base * 0.92); break;
        case TextStyle::caption: f.setPointSizeF(base * 0.8); break;
    }
    if (semibold) f.setWeight(QFont::DemiBold);
    // Checked after semibold, so asking for both ends up Medium.
    if (medium) f.setWeight(QFont::Medium);
    return f;
}

QFont monospacedDigits(QFont f) {
    // Qt 6.4 sets no OpenType features; the fixed-pitch hint keeps digit widths steady where the font has them.
    f.setStyleHint(f.styleHint(), QFont::PreferMatch);
    return f;
}

QFont monospaced() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Takes the application font's size rather than the fixed font's own size, so monospaced text
    // matches body text, with the same 10-point fallback.
    f.setPointSizeF(QApplication::font().pointSizeF() > 0 ? QApplication::font().pointSizeF() : 10.0);
    return f;
}

QColor colour(RunColor c) {
    switch (c) {
        case RunColor::green: return QColor(0x34, 0xA8, 0x53);
        case RunColor::orange: return QColor(0xF0, 0x8C, 0x00);
        case RunColor::red: return QColor(0xD9, 0x30, 0x25);
        // secondary and tint are read from the application palette at each call; the three status
        // colours are fixed.
        case RunColor::secondary: return secondaryText();
        case RunColor::tint: return QApplication::palette().color(QPalette::Highlight);
    }
    // Reached only for a value outside the enum's named cases.
    return secondaryText();
}

QColor secondaryText() { return secondaryTextColor(QApplication::palette()); }

namespace {

void drawCross(QPainter& p, const QRectF& r) {
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void drawExclamation(QPainter& p, qreal cx, qreal top, qreal bottom, qreal width) {
    // The stem stops 1.6 stroke widths above the dot, which leaves a gap; the dot is drawn with
    // the pen, so it is one stroke wide.
    p.drawLine(QPointF(cx, top), QPointF(cx, bottom - width * 1.6));
    p.drawPoint(QPointF(cx, bottom));
}

}  // namespace

QPixmap symbol(std::string_view name, int pixelSize, const QColor& colour) {
    // Without an application instance the ratio is 1. The pixmap holds pixelSize times the ratio
    // in device pixels but reports pixelSize logical pixels, so a 16 px symbol at ratio 2 is 32 by
    // 32 device pixels.
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(pixelSize, pixelSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = pixelSize;
    // A 4% margin on each side keeps antialiased edges inside the pixmap: at 20 px the shape spans
    // 0.8 to 19.2.
    const QRectF full(s * 0.04, s * 0.04, s * 0.92, s * 0.92);
    // A tenth of the size, but never thinner than 1.2: a 10 px symbol gets 1.2, a 24 px one 2.4.
    const qreal stroke = std::max<qreal>(1.2, s * 0.1);
    QPen white(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

    const bool filledCircle = name.ends_with(".circle.fill");
    if (filledCircle) {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(full);
        p.setPen(white);
        p.setBrush(Qt::NoBrush);
        // The white mark sits in the disc, inset by 28% of the size on each side. At 20 px that is
        // 5.6 px, which leaves an inner box of 7.2 px.
        const QRectF inner = full.adjusted(s * 0.28, s * 0.28, -s * 0.28, -s * 0.28);
        if (name == "checkmark.circle.fill") {
            QPainterPath check;
            check.moveTo(inner.left(), inner.center().y());
            check.lineTo(inner.left() + inner.width() * 0.38, inner.bottom() - inner.height() * 0.1);
            check.lineTo(inner.right(), inner.top() + inner.height() * 0.1);
            p.drawPath(check);
        } else if (name == "xmark.circle.fill") {
            drawCross(p, inner.adjusted(s * 0.03, s * 0.03, -s * 0.03, -s * 0.03));
        } else if (name == "minus.circle.fill") {
            p.drawLine(QPointF(inner.left(), inner.center().y()), QPointF(inner.right(), inner.center().y()));
        } else if (name == "exclamationmark.circle.fill") {
            drawExclamation(p, inner.center().x(), inner.top() - s * 0.03, inner.bottom() + s * 0.03, stroke);
        } else if (name == "arrow.uturn.backward.circle.fill") {
            QPainterPath arc;
            arc.moveTo(inner.left() + inner.width() * 0.1, inner.top() + inner.height() * 0.35);
            arc.lineTo(inner.right() - inner.width() * 0.3, inner.top() + inner.height() * 0.35);
            // Starting at 90 degrees and sweeping -180 runs clockwise from the top of this box,
            // down its right side to its bottom, turning the arrow back toward the left.
            arc.arcTo(QRectF(inner.right() - inner.width() * 0.6, inner.top() + inner.height() * 0.35, inner.width() * 0.6,
                             inner.height() * 0.6),
                      90, -180);
            arc.lineTo(inner.left() + inner.width() * 0.35, inner.bottom() + s * 0.0);
            p.drawPath(arc);
            QPainterPath head;
            head.moveTo(inner.left() + inner.width() * 0.35, inner.top());
            head.lineTo(inner.left() + inner.width() * 0.05, inner.top() + inner.height() * 0.35);
            head.lineTo(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.7);
            p.drawPath(head);
        } else {
            // arrow.triangle.2.circlepath.circle.fill: two arcs chasing each other.
            p.drawArc(inner, 30 * 16, 150 * 16);
            // Angles are in sixteenths of a degree. Together with the arc above, this draws 30 to
            // 180 and 210 to 360 degrees, leaving two 30-degree gaps. Any other .circle.fill name
            // falls into this branch too.
            p.drawArc(inner, 210 * 16, 150 * 16);
        }
        return pixmap;
    }

    // Every name without the .circle.fill ending is filled in the given colour, and any name other
    // than the three checked below gets the clock drawing.
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    if (name == "exclamationmark.triangle.fill") {
        QPainterPath triangle;
        triangle.moveTo(s * 0.5, s * 0.06);
        triangle.lineTo(s * 0.96, s * 0.9);
        triangle.lineTo(s * 0.04, s * 0.9);
        triangle.closeSubpath();
        p.drawPath(triangle);
        p.setPen(white);
        drawExclamation(p, s * 0.5, s * 0.36, s * 0.76, stroke);
    } else if (name == "xmark.octagon.fill") {
        QPolygonF octagon;
        for (int i = 0; i < 8; ++i) {
            // Starting at 22.5 degrees puts flat edges at the top, bottom and sides; a radius of
            // 0.48 of the size leaves a 2% margin.
            const double angle = (22.5 + 45.0 * i) * M_PI / 180.0;
            octagon << QPointF(s * 0.5 + s * 0.48 * std::cos(angle), s * 0.5 + s * 0.48 * std::sin(angle));
        }
        p.drawPolygon(octagon);
        p.setPen(white);
        drawCross(p, QRectF(s * 0.32, s * 0.32, s * 0.36, s * 0.36));
    } else if (name == "hand.raised.fill") {
        p.drawRoundedRect(QRectF(s * 0.2, s * 0.45, s * 0.62, s * 0.5), s * 0.18, s * 0.18);
        for (int i = 0; i < 4; ++i) {
            // Four fingers 0.15 of the size apart. The outer two start 0.08 lower, so the middle
            // two stand tallest.
            p.drawRoundedRect(QRectF(s * (0.22 + 0.15 * i), s * (0.12 + (i == 0 || i == 3 ? 0.08 : 0.0)), s * 0.12, s * 0.45),
                              s * 0.06, s * 0.06);
        }
        p.drawRoundedRect(QRectF(s * 0.02, s * 0.42, s * 0.3, s * 0.12), s * 0.06, s * 0.06);
    } else {
        // clock.arrow.circlepath: a clock face inside an arrow's circle.
        QPen line(colour, std::max<qreal>(1.0, s * 0.06), Qt::SolidLine, Qt::RoundCap);
        p.setPen(line);
        p.setBrush(Qt::NoBrush);
        // A 300-degree arc from 100 degrees leaves a 60-degree gap between 40 and 100 degrees near
        // the top; the last line adds a short tick next to the arc's start.
        p.drawArc(full, 100 * 16, 300 * 16);
        p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.5, s * 0.26));
        p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.68, s * 0.6));
        p.drawLine(QPointF(full.center().x() - s * 0.08, full.top()), QPointF(full.center().x() - s * 0.2, full.top() + s * 0.12));
    }
    return pixmap;
}

QLabel* label(const QString& text, TextStyle style, const QColor& c, QWidget* parent, bool wraps) {
    auto* l = new QLabel(text, parent);
    l->setFont(font(style));
    QPalette palette = l->palette();
    // Rows sit on the list's base, detail panes on the window: readable on both.
    palette.setColor(QPalette::WindowText, readableOn(readableOn(c, palette.color(QPalette::Window)), palette.color(QPalette::Base)));
    l->setPalette(palette);
    l->setWordWrap(wraps);
    // Plain text, so text containing markup characters shows literally.
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace tavo::activitystyle
