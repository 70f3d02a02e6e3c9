/*
 * Draws the tray camera glyph with QPainter paths and caches the finished icons. The template
 * glyph is made once per process, and each coloured glyph once per RGBA value, in a map that is
 * never freed. Each icon holds pixmaps at five sizes, so the desktop can pick the one nearest its
 * tray size.
 */
#include "Pictavo/Models/MenuBarGlyph.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>
#include <utility>

namespace tavo {

QColor menuBarBlue() { return QColor(0x0A, 0x84, 0xFF); }
QColor menuBarGreen() { return QColor(0x30, 0xB0, 0x50); }
QColor menuBarOrange() { return QColor(0xFF, 0x95, 0x00); }
QColor menuBarYellow() { return QColor(0xE6, 0xB8, 0x00); }
QColor menuBarRed() { return QColor(0xE5, 0x39, 0x35); }

QPixmap drawCameraGlyph(const QColor& colour, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every coordinate is a fraction of the size, so all pixmap sizes get the same shape.
    const qreal s = size;
    // Body with the viewfinder hump, then the lens cut out of it.
    QPainterPath body;
    body.addRoundedRect(QRectF(0.06 * s, 0.28 * s, 0.88 * s, 0.60 * s), 0.12 * s, 0.12 * s);
    body.addRoundedRect(QRectF(0.32 * s, 0.16 * s, 0.36 * s, 0.20 * s), 0.06 * s, 0.06 * s);
    // Winding fill makes the overlapping hump and body one solid area; simplified() then merges
    // them into a single outline.
    body.setFillRule(Qt::WindingFill);
    QPainterPath lens;
    lens.addEllipse(QPointF(0.5 * s, 0.58 * s), 0.19 * s, 0.19 * s);
    QPainterPath glass;
    glass.addEllipse(QPointF(0.5 * s, 0.58 * s), 0.11 * s, 0.11 * s);
    // Cutting the lens (radius 0.19) and adding back the glass (radius 0.11) leaves a transparent
    // ring 0.08 of the size wide, about 2.6 px at 32 px.
    painter.fillPath(body.simplified().subtracted(lens).united(glass), colour);
    return pixmap;
}

namespace {

QIcon makeGlyph(const QColor& colour) {
    QIcon icon;
    for (int size : {16, 22, 32, 48, 64}) icon.addPixmap(drawCameraGlyph(colour, size));
    return icon;
}

}  // namespace

const QIcon& menuBarTemplateGlyph() {
    // The icon is never deleted, so the returned reference stays valid until the process ends.
    static const QIcon* glyph = [] {
        auto* icon = new QIcon(makeGlyph(QColor(0x5F, 0x63, 0x68)));
        icon->setIsMask(true);
        return icon;
    }();
    return *glyph;
}

const QIcon& menuBarColouredGlyph(const QColor& colour) {
    // Main thread only, like every icon; a handful of colours at most.
    static auto* table = new std::map<QRgb, QIcon>();
    // The key is the full RGBA value, so colours that differ only in alpha get separate icons.
    auto found = table->find(colour.rgba());
    // Nodes in a std::map do not move on later inserts, so references handed out earlier stay
    // valid.
    if (found == table->end()) found = table->emplace(colour.rgba(), makeGlyph(colour)).first;
    return found->second;
}

}  // namespace tavo
