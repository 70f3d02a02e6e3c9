/*
 * Shows ItemLine entries as rows, each with a symbol for its kind, a monospaced file name and a
 * wrapping message. All rows are rebuilt whenever setItems gets a different list.
 */
#include "Pictavo/Views/ItemsList.hpp"

#include "Pictavo/Views/ActivityStyle.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tavo {

using namespace activitystyle;

ItemsList::ItemsList(const std::vector<ItemLine>& items, QWidget* parent)
    : QGroupBox(QStringLiteral("Files worth a look"), parent), lines_(new QVBoxLayout(this)) {
    setObjectName("itemsList");
    lines_->setSpacing(8);
    lines_->setContentsMargins(6 + 6, 6 + 6, 6 + 6, 6 + 6);
    setItems(items);
}

void ItemsList::setItems(const std::vector<ItemLine>& items) {
    // Skips the rebuild only when the list is unchanged and rows already exist. The count check
    // lets the first call build rows even when the list matches the empty items_ the widget starts
    // with; an empty list still clears any old rows.
    if (items == items_ && lines_->count() > 0) return;
    // takeAt(0) returns null once the layout is empty, which ends the loop; each row widget is
    // deleted along with its layout item.
    while (auto* item = lines_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    items_ = items;
    for (const auto& line : items_) {
        auto* row = new QWidget(this);
        row->setObjectName(QString::fromStdString("item:" + line.id));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        auto* icon = new QLabel(row);
        icon->setPixmap(symbol(itemSymbol(line.kind), 14, colour(itemColor(line.kind))));
        icon->setFixedWidth(16);
        icon->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        layout->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = label(QString::fromStdString(line.filename), TextStyle::body, palette().color(QPalette::WindowText), row);
        name->setFont(monospaced());
        texts->addWidget(name);
        texts->addWidget(label(QString::fromStdString(line.message), TextStyle::callout, secondaryText(), row, true));
        layout->addLayout(texts, 1);
        lines_->addWidget(row);
    }
}

}  // namespace tavo
