/*
 * Lays out one row: a 34-pixel symbol in the accent colour, centred vertically, beside a column
 * holding the bold title and a wrapping subtitle in secondary text.
 */
#include "Pictavo/Views/PaneHeader.hpp"

#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavo {

using namespace syncstyle;

PaneHeader::PaneHeader(std::string_view symbolName, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbol(symbolName, 34, accent(), this));
    row->addWidget(icon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* titleLabel = label(title, TextStyle::title3, primaryText(), true, this);
    titleLabel->setObjectName("paneTitle");
    auto* subtitleLabel = label(subtitle, TextStyle::body, secondaryText(), false, this);
    subtitleLabel->setObjectName("paneSubtitle");
    subtitleLabel->setWordWrap(true);
    texts->addWidget(titleLabel);
    texts->addWidget(subtitleLabel);
    // Stretch 1 gives the text column all spare width, so the subtitle wraps at the row's edge
    // instead of the icon moving.
    row->addLayout(texts, 1);
}

}  // namespace tavo
