/*
 * Makes the labels in a QListWidget's row widgets draw in the list's HighlightedText colour while
 * their item is selected, and restores each label's palette when it is deselected. The label's
 * palette is saved in a dynamic property only when none is stored, so repeated selection passes
 * never save the highlighted palette in its place.
 */
#include "Pictavo/Views/SelectedRowText.hpp"

#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QTimer>

namespace tavo {

namespace {

// The label's own palette is kept on the label while it shows selected.
constexpr const char* kOwnPalette = "pictavoOwnPalette";

void showRow(QWidget& row, const QPalette& listPalette, bool selected) {
    // findChildren searches recursively, so labels nested inside layouts or sub-widgets change
    // too.
    for (auto* label : row.findChildren<QLabel*>()) {
        const QVariant own = label->property(kOwnPalette);
        if (!selected) {
            if (own.isValid()) {
                label->setPalette(own.value<QPalette>());
                // Clearing the property means the next selection saves the palette afresh.
                label->setProperty(kOwnPalette, QVariant());
            }
            continue;
        }
        if (!own.isValid()) label->setProperty(kOwnPalette, QVariant::fromValue(label->palette()));
        QPalette palette = label->palette();
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            const QColor text = listPalette.color(group, QPalette::HighlightedText);
            palette.setColor(group, QPalette::WindowText, text);
            palette.setColor(group, QPalette::Text, text);
        }
        label->setPalette(palette);
    }
}

void showSelection(QListWidget& list) {
    for (int i = 0; i < list.count(); ++i) {
        QListWidgetItem* item = list.item(i);
        // Items without a row widget are skipped.
        if (QWidget* row = list.itemWidget(item)) showRow(*row, list.palette(), item->isSelected());
    }
}

}  // namespace

void showSelectionInRowText(QListWidget& list) {
    // The list is the context object, so the connections end with the list and the lambdas never
    // use a destroyed reference.
    QObject::connect(&list, &QListWidget::itemSelectionChanged, &list, [&list] { showSelection(list); });
    // A row widget is set after its item is inserted: look once the insertion is done.
    QObject::connect(list.model(), &QAbstractItemModel::rowsInserted, &list,
                     [&list] { QTimer::singleShot(0, &list, [&list] { showSelection(list); }); });
    // One pass now covers rows already present and selected.
    showSelection(list);
}

}  // namespace tavo
