/*
 * Shows a battery symbol and a short fixed-width caption side by side. setState takes a
 * BatteryBadgeState and recolours the symbol, sets the caption in the secondary colour, and sets
 * the tooltip and accessible name from that same state.
 */
#include "Pictavo/Views/BatteryBadge.hpp"

#include "Pictavo/Views/MenuBarPalette.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>

namespace tavo {

BatteryBadge::BatteryBadge(QWidget* parent)
    : QWidget(parent), symbol_(new QLabel(this)), text_(new QLabel(this)) {
    setObjectName("batteryBadge");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    layout->addWidget(symbol_, 0, Qt::AlignVCenter);
    layout->addWidget(text_, 0, Qt::AlignVCenter);
    symbol_->setObjectName("batterySymbol");
    text_->setObjectName("batteryText");
    QFont caption = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    caption.setPointSizeF(font().pointSizeF() * 0.85);
    text_->setFont(caption);
    setFocusPolicy(Qt::NoFocus);
}

void BatteryBadge::setState(const BatteryBadgeState& state) {
    // Identical states are skipped only once the caption shows text. Before the first call the
    // caption is empty, so a first state equal to the default still paints, and a state with an
    // empty shortText is redrawn on every call.
    if (state == state_ && !text_->text().isEmpty()) return;
    state_ = state;
    const QColor colour = menuBarColour(state.tint, palette());
    symbol_->setPixmap(menuBarSymbol(state.symbolName, colour, 12).pixmap(24, 12));
    text_->setText(QString::fromStdString(state.shortText));
    QPalette dim = text_->palette();
    dim.setColor(QPalette::WindowText, menuBarColour(MenuBarColor::secondary, palette()));
    text_->setPalette(dim);
    setToolTip(QString::fromStdString(state.helpText));
    setAccessibleName(QString::fromStdString(state.accessibilityLabel));
}

}  // namespace tavo
