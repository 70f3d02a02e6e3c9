/*
 * Paints a fixed 48 by 48 tile as a rounded rectangle. The fill is a vertical gradient from a
 * lighter shade of the tint at the top to the plain tint at the bottom. A white symbol sits
 * centred on it; the symbol is rendered once in the constructor and reused on every paint.
 */
#include "Pictavo/Views/SymbolTile.hpp"

#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace tavo {

SymbolTile::SymbolTile(const std::string& symbolName, const QColor& tint, QWidget* parent)
    : QWidget(parent), symbolName_(symbolName), tint_(tint), symbol_(syncstyle::symbol(symbolName, 22, Qt::white, this)) {
    setObjectName("symbolTile");
    setFixedSize(48, 48);
}

void SymbolTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, tint_.lighter(118));
    gradient.setColorAt(1, tint_);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(tile, gradient);
    // The pixmap's size divided by its device pixel ratio, so the centring works in logical points
    // on high-density screens too.
    const QSizeF size = symbol_.deviceIndependentSize();
    p.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), symbol_);
}

}  // namespace tavo
