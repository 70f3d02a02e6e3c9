/*
 * Draws monochrome icons from vector paths. A table keyed by symbol name maps each name to a
 * function that builds one QPainterPath in the unit square, composed from small helper shapes with
 * union, subtraction and intersection. paintAppSymbol scales that square to the shorter side of a
 * box and fills the path in one colour. SymbolIconEngine keeps only a name and a colour, so a
 * QIcon can redraw the symbol at whatever size it is asked for, fainter when disabled. Paths are
 * rebuilt from their functions on each paint; nothing is cached.
 */
#include "Pictavo/Views/AppSymbols.hpp"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>

namespace tavo {
namespace {

// Every symbol is one filled path in a unit square (0..1 both ways, y down);
// holes are cut out of the path, so the symbol has one colour over any background.
using Shape = std::function<QPainterPath()>;

// Turns an outline into a filled band of the given width with round caps and joins, so lines and
// rings can be united with solid shapes into one path. Widths are in unit-square terms: 0.1 is a
// tenth of the symbol's side.
QPainterPath stroked(const QPainterPath& path, qreal width) {
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(path);
}

// Round caps extend the segment by half the width past each end point.
QPainterPath line(QPointF from, QPointF to, qreal width) {
    QPainterPath path(from);
    path.lineTo(to);
    return stroked(path, width);
}

QPainterPath disc(QPointF centre, qreal radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return path;
}

// The band runs from radius minus half the width to radius plus half the width: radius 0.16 and
// width 0.08 cover 0.12 to 0.2 from the centre.
QPainterPath ring(QPointF centre, qreal radius, qreal width) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    return stroked(path, width);
}

QPainterPath rounded(const QRectF& rect, qreal radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Closing the subpath lets three points fill as a solid triangle.
QPainterPath polygon(std::initializer_list<QPointF> points) {
    QPainterPath path;
    path.addPolygon(QPolygonF(QList<QPointF>(points)));
    path.closeSubpath();
    return path;
}

// Each tooth spans 0.26 to 0.46 from the centre, so its inner end lies inside the 0.33 body disc
// and only its outer 0.13 shows; eight teeth at 45° steps go all the way round, and a 0.13 hole is
// cut last.
QPainterPath gear() {
    QPainterPath teeth;
    const QPointF c(0.5, 0.5);
    for (int i = 0; i < 8; ++i) {
        QTransform turn;
        // With translate applied before rotate, the tooth is rotated about the origin first and
        // then moved to the centre, so each tooth turns about the gear's centre.
        turn.translate(c.x(), c.y());
        turn.rotate(45.0 * i);
        teeth.addPath(turn.map(rounded(QRectF(-0.085, -0.46, 0.17, 0.2), 0.04)));
    }
    return teeth.united(disc(c, 0.33)).subtracted(disc(c, 0.13));
}

// The lens is cut out as a 0.2 disc and a 0.12 disc is added back, leaving a 0.08-wide gap ring
// between lens and body.
QPainterPath camera() {
    QPainterPath body = rounded(QRectF(0.05, 0.28, 0.9, 0.58), 0.1);
    body = body.united(rounded(QRectF(0.32, 0.16, 0.3, 0.18), 0.05));
    return body.subtracted(disc({0.5, 0.57}, 0.2)).united(disc({0.5, 0.57}, 0.12));
}

QPainterPath trayWithArrow() {
    // The opening, from y 0.42 to 0.66, bites into the tray's top edge at 0.5 and leaves a U
    // shape; the arrowhead's tip at 0.62 dips into that opening.
    QPainterPath tray = rounded(QRectF(0.06, 0.5, 0.88, 0.4), 0.08).subtracted(QPainterPath([] {
        QPainterPath opening;
        opening.addRect(QRectF(0.2, 0.42, 0.6, 0.24));
        return opening;
    }()));
    QPainterPath arrow = line({0.5, 0.06}, {0.5, 0.42}, 0.12);
    arrow = arrow.united(polygon({{0.29, 0.38}, {0.71, 0.38}, {0.5, 0.62}}));
    return tray.united(arrow);
}

// Clipping to the 0.4 disc trims the shoulders, whose ellipse reaches down to 1.06, so a 0.07 band
// of the outer 0.47 circle stays whole around the figure.
QPainterPath personInCircle() {
    QPainterPath person = disc({0.5, 0.38}, 0.15);
    QPainterPath shoulders;
    shoulders.addEllipse(QPointF(0.5, 0.86), 0.3, 0.2);
    person = person.united(shoulders).intersected(disc({0.5, 0.5}, 0.4));
    return disc({0.5, 0.5}, 0.47).subtracted(person);
}

// Three bars are cut out as lines of text. A 0.27 disc is then cut from the page before the glass
// ring (0.12 to 0.2) is added, so a clear gap separates the lens from the page where they overlap.
QPainterPath documentWithMagnifier() {
    QPainterPath page = rounded(QRectF(0.12, 0.04, 0.58, 0.86), 0.07);
    for (const qreal y : {0.2, 0.33, 0.46}) {
        QPainterPath text;
        text.addRect(QRectF(0.22, y, 0.38, 0.06));
        page = page.subtracted(text);
    }
    page = page.subtracted(disc({0.66, 0.66}, 0.27));
    QPainterPath glass = ring({0.66, 0.66}, 0.16, 0.08);
    return page.united(glass).united(line({0.78, 0.78}, {0.92, 0.92}, 0.11));
}

QPainterPath magnifier() {
    return ring({0.42, 0.42}, 0.27, 0.1).united(line({0.63, 0.63}, {0.88, 0.88}, 0.13));
}

QPainterPath window() {
    // The outline of the rounded rectangle gives the frame; the solid bar along its top gives the
    // title strip.
    QPainterPath frame = stroked(rounded(QRectF(0.08, 0.16, 0.84, 0.68), 0.09), 0.08);
    QPainterPath bar = rounded(QRectF(0.08, 0.16, 0.84, 0.2), 0.06);
    return frame.united(bar);
}

QPainterPath listInRectangle() {
    QPainterPath path = stroked(rounded(QRectF(0.06, 0.14, 0.88, 0.72), 0.1), 0.07);
    for (const qreal y : {0.34, 0.5, 0.66}) {
        path = path.united(disc({0.25, y}, 0.045));
        path = path.united(line({0.36, y}, {0.76, y}, 0.06));
    }
    return path;
}

QPainterPath triangle() { return polygon({{0.5, 0.08}, {0.95, 0.88}, {0.05, 0.88}}); }

// The dot's centre sits 1.6 widths below the stem's end, with a radius of 0.6 widths. For top
// 0.38, bottom 0.62 and width 0.09, the stem's cap ends at 0.665 and the dot spans 0.71 to 0.818,
// leaving a gap of 0.045.
QPainterPath exclamation(qreal top, qreal bottom, qreal width) {
    return line({0.5, top}, {0.5, bottom}, width).united(disc({0.5, bottom + width * 1.6}, width * 0.6));
}

QPainterPath warningOutline() {
    return stroked(triangle(), 0.08).united(exclamation(0.38, 0.62, 0.09));
}

// Stroking the triangle and uniting it with its fill rounds its corners; the mark is cut out
// rather than added, so it shows whatever lies behind.
QPainterPath warningFilled() {
    return stroked(triangle(), 0.06).united(triangle()).subtracted(exclamation(0.38, 0.62, 0.09));
}

QPainterPath lockWithWarning() {
    QPainterPath shackle(QPointF(0.3, 0.46));
    shackle.lineTo(0.3, 0.3);
    // Starting at the left point of a circle centred at (0.5, 0.3), a sweep of -180° passes over
    // the top at y 0.1 and ends at (0.7, 0.3). Both legs end at 0.46, inside the body, which
    // starts at 0.42.
    shackle.arcTo(QRectF(0.3, 0.1, 0.4, 0.4), 180, -180);
    shackle.lineTo(0.7, 0.46);
    const QPainterPath body = rounded(QRectF(0.16, 0.42, 0.68, 0.5), 0.08);
    return stroked(shackle, 0.1).united(body).subtracted(exclamation(0.53, 0.7, 0.08));
}

// The mark is cut out of a full disc, so it shows in the background's colour.
QPainterPath circleWith(const QPainterPath& mark) { return disc({0.5, 0.5}, 0.47).subtracted(mark); }

QPainterPath checkmark() {
    QPainterPath tick(QPointF(0.3, 0.52));
    tick.lineTo(0.44, 0.66);
    tick.lineTo(0.7, 0.36);
    return stroked(tick, 0.1);
}

// d is half the extent of each diagonal from the centre.
QPainterPath cross(qreal d, qreal width) {
    return line({0.5 - d, 0.5 - d}, {0.5 + d, 0.5 + d}, width).united(line({0.5 - d, 0.5 + d}, {0.5 + d, 0.5 - d}, width));
}

QPainterPath plus() { return line({0.5, 0.18}, {0.5, 0.82}, 0.12).united(line({0.18, 0.5}, {0.82, 0.5}, 0.12)); }
QPainterPath minus() { return line({0.18, 0.5}, {0.82, 0.5}, 0.12); }

// Two arcs that chase each other round the centre, each with its arrowhead.
QPainterPath twoArrowsInACircle() {
    const QPointF c(0.5, 0.5);
    const qreal r = 0.31;
    QPainterPath result;
    // The two arcs start 180° apart and each sweeps 135°, leaving two 45° gaps in which the
    // arrowheads sit.
    for (const qreal start : {20.0, 200.0}) {
        const qreal sweep = 135.0;
        QPainterPath arc;
        arc.arcMoveTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start);
        arc.arcTo(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), start, sweep);
        result = result.united(stroked(arc, 0.1));
        // Qt measures arc angles counter-clockwise with y up, so the screen point uses c.y minus
        // r·sin. The arc that starts at 20° ends at 155°.
        const qreal end = (start + sweep) * M_PI / 180.0;
        const QPointF tip(c.x() + r * std::cos(end), c.y() - r * std::sin(end));
        const QPointF ahead(-std::sin(end), -std::cos(end));  // the direction of travel, y down
        const QPointF out(std::cos(end), -std::sin(end));
        // The head's tip lies 0.16 ahead along the direction of travel, and its base spans 0.13 to
        // either side across the arc.
        result = result.united(polygon({tip + ahead * 0.16, tip + out * 0.13, tip - out * 0.13}));
    }
    return result;
}

QPainterPath folder() {
    return rounded(QRectF(0.06, 0.18, 0.4, 0.2), 0.06).united(rounded(QRectF(0.06, 0.28, 0.88, 0.56), 0.08));
}

// std::less<> lets find take a string_view without building a std::string. Some names share one
// shape (camera and camera.fill). The table is built once on first use and never deleted.
const std::map<std::string, Shape, std::less<>>& shapes() {
    static const auto* table = new std::map<std::string, Shape, std::less<>>{
        {"arrow.triangle.2.circlepath", twoArrowsInACircle},
        {"camera", camera},
        {"camera.fill", camera},
        {"checkmark.circle.fill", [] { return circleWith(checkmark()); }},
        {"doc.text.magnifyingglass", documentWithMagnifier},
        {"exclamationmark.triangle", warningOutline},
        {"exclamationmark.triangle.fill", warningFilled},
        {"folder.fill", folder},
        {"gearshape", gear},
        {"gearshape.fill", gear},
        {"list.bullet.rectangle", listInRectangle},
        {"lock.trianglebadge.exclamationmark", lockWithWarning},
        {"macwindow", window},
        {"magnifyingglass", magnifier},
        {"minus", minus},
        {"person.crop.circle.fill", personInCircle},
        {"plus", plus},
        {"tray.and.arrow.down.fill", trayWithArrow},
        {"xmark.circle.fill", [] { return circleWith(cross(0.16, 0.1)); }},
    };
    return *table;
}

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(std::string name, QColor colour) : name_(std::move(name)), colour_(std::move(colour)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor colour = colour_;
        // Opaque becomes 0.4 alpha; the icon state is ignored.
        if (mode == QIcon::Disabled) colour.setAlphaF(colour.alphaF() * 0.4f);
        paintAppSymbol(*painter, name_, rect, colour);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The pixmap is cleared to transparent first so that everything outside the path stays
        // see-through.
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new SymbolIconEngine(name_, colour_); }
    QString key() const override { return QStringLiteral("PictavoSymbol"); }

private:
    std::string name_;
    QColor colour_;
};

}  // namespace

const std::vector<std::string_view>& appSymbolNames() {
    // Map order, so the names come out sorted; built once and kept for the life of the process.
    static const auto* names = [] {
        auto* list = new std::vector<std::string_view>;
        for (const auto& [name, shape] : shapes()) list->push_back(name);
        return list;
    }();
    return *names;
}

bool hasAppSymbol(std::string_view name) { return shapes().find(name) != shapes().end(); }

QIcon appSymbol(std::string_view name, const QColor& colour) {
    // An unknown name gives a null icon rather than an engine that would paint nothing.
    if (!hasAppSymbol(name)) return {};
    return QIcon(new SymbolIconEngine(std::string(name), colour));
}

bool paintAppSymbol(QPainter& painter, std::string_view name, const QRectF& box, const QColor& colour) {
    const auto found = shapes().find(name);
    if (found == shapes().end()) return false;
    // A 40×20 box at the origin gives side 20, a shift to (10, 0) and a scale of 20, so the unit
    // square covers x 10 to 30 and y 0 to 20.
    const qreal side = std::min(box.width(), box.height());
    // save and restore leave the caller's transform and render hints as they were before the call.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side, side);
    painter.fillPath(found->second(), colour);
    painter.restore();
    return true;
}

}  // namespace tavo
