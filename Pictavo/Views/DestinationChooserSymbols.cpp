/*
 * Draws the destination chooser's status symbols with QPainter onto a transparent pixmap at the
 * widget's device pixel ratio, so they stay sharp and take the exact tint whatever icon theme is
 * in use. Only the folder symbol comes from appSymbol. tintColor gives the colour that callers
 * pass into symbolPixmap and use for the text beside it.
 */
#include "Pictavo/Views/DestinationChooserSymbols.hpp"

#include "Pictavo/Views/AppSymbols.hpp"
#include "Pictavo/Views/SecondaryText.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyle>
#include <QWidget>

namespace tavo {

using Symbol = DestinationChooserContent::Symbol;
using Tint = DestinationChooserContent::Tint;

QColor tintColor(Tint tint, const QWidget& widget) {
    switch (tint) {
        case Tint::secondary:
            return secondaryTextColor(widget.palette());
        case Tint::green:
            return QColor(0x2e, 0x9d, 0x48);
        case Tint::orange:
            return QColor(0xe6, 0x7e, 0x22);
        case Tint::red:
            return QColor(0xd0, 0x31, 0x2d);
    }
    // Reached only when `tint` holds a value outside the four enumerators; the palette's window
    // text colour is used then.
    return widget.palette().color(QPalette::WindowText);
}

QPixmap symbolPixmap(Symbol symbol, const QColor& color, int size, const QWidget& widget) {
    // The folder symbol returns here, so its case in the switch below draws nothing.
    if (symbol == Symbol::folderFill) return appSymbol("folder.fill", color).pixmap(size, size);
    const qreal ratio = widget.devicePixelRatioF();
    // The pixmap is sized in device pixels and carries the ratio, so painting coordinates stay in
    // logical pixels: size 14 at ratio 2 gives a 28×28 pixmap, and the box still runs from 1 to
    // 13.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel margin on each side: at size 14 the box is 12×12, the centre is (7,7) and r is
    // 6.
    const QRectF box(1.0, 1.0, size - 2.0, size - 2.0);
    // The stroke grows with size but never drops below 1.2: size 14 gives 1.4, and size 10 gives
    // 1.0, which is raised to 1.2.
    const qreal stroke = std::max(1.2, size / 10.0);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    const QPointF c = box.center();
    const qreal r = box.width() / 2.0;

    switch (symbol) {
        case Symbol::circle:
            painter.setPen(pen);
            // Inset by half the stroke so the outline's outer edge stays inside the box and is not
            // clipped.
            painter.drawEllipse(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
            break;
        case Symbol::checkmarkCircle:
        case Symbol::checkmarkCircleFill: {
            const bool filled = symbol == Symbol::checkmarkCircleFill;
            if (filled) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(color);
                painter.drawEllipse(box);
            } else {
                painter.setPen(pen);
                painter.drawEllipse(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
            }
            // Points are offsets from the centre scaled by r, so the tick scales with the symbol;
            // y grows downward, so the middle point is the low corner of the tick.
            QPainterPath tick;
            tick.moveTo(c + QPointF(-0.45 * r, 0.0));
            tick.lineTo(c + QPointF(-0.12 * r, 0.35 * r));
            tick.lineTo(c + QPointF(0.48 * r, -0.35 * r));
            QPen tickPen = pen;
            tickPen.setColor(filled ? QColor(Qt::white) : color);
            painter.setPen(tickPen);
            // The filled case left the brush set, and drawPath would otherwise fill the tick's
            // open shape.
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(tick);
            break;
        }
        case Symbol::xmarkCircleFill: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(box);
            QPen cross = pen;
            cross.setColor(Qt::white);
            painter.setPen(cross);
            // The cross arms reach 0.36 r from the centre: at size 14, r is 6 and d is 2.16.
            const qreal d = 0.36 * r;
            painter.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
            painter.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
            break;
        }
        case Symbol::exclamationmarkTriangle: {
            QPainterPath triangle;
            // The apex is at top centre and the base runs along the bottom, each inset by half the
            // stroke like the circle outline.
            triangle.moveTo(c.x(), box.top() + stroke / 2);
            triangle.lineTo(box.right() - stroke / 2, box.bottom() - stroke / 2);
            triangle.lineTo(box.left() + stroke / 2, box.bottom() - stroke / 2);
            triangle.closeSubpath();
            painter.setPen(pen);
            painter.drawPath(triangle);
            // The exclamation bar runs from 38% to 66% of the box height, and the dot sits at 80%.
            painter.drawLine(QPointF(c.x(), box.top() + 0.38 * box.height()), QPointF(c.x(), box.top() + 0.66 * box.height()));
            painter.drawPoint(QPointF(c.x(), box.top() + 0.8 * box.height()));
            break;
        }
        case Symbol::folderFill:
            break;
    }
    return pixmap;
}

}  // namespace tavo
