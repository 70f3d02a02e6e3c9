/*
 * Lays out the header band from a ready-made syncwindow::Header: the tinted symbol tile, a column
 * holding the semibold title over the secondary-coloured subtitle, a stretch, then the step strip.
 * The widget keeps its own copy of the Header, which header() returns.
 */
#include "Pictavo/Views/SyncWindowHeader.hpp"

#include "Pictavo/Views/StepStrip.hpp"
#include "Pictavo/Views/SymbolTile.hpp"
#include "Pictavo/Views/SyncWindowStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavo {

using namespace syncstyle;

SyncWindowHeader::SyncWindowHeader(const syncwindow::Header& header, QWidget* parent)
    : QWidget(parent), header_(header) {
    setObjectName("syncHeader");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(28, 26, 28, 18);
    row->setSpacing(16);
    // The tile's colour is the fixed RGB value tintColour gives for the Header's Tint.
    row->addWidget(new SymbolTile(header_.symbol, tintColour(header_.tint), this), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = label(QString::fromStdString(header_.title), TextStyle::title2, primaryText(), true, this);
    title->setObjectName("headerTitle");
    auto* subtitle = label(QString::fromStdString(header_.subtitle), TextStyle::body, secondaryText(), false, this);
    subtitle->setObjectName("headerSubtitle");
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts);
    row->addStretch(1);
    // The strip is added only when the Header has one, so without it the stretch leaves the
    // trailing edge empty.
    if (header_.strip) {
        row->addWidget(new StepStrip(header_.strip->steps, header_.strip->current, header_.strip->failed, this), 0,
                       Qt::AlignVCenter);
    }
}

}  // namespace tavo
