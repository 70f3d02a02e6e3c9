#include "Pictavo/Views/WidgetSwap.hpp"

#include <QBoxLayout>
#include <QWidget>

namespace tavo {

void retireWidget(QWidget* widget) {
    if (widget == nullptr) return;
    widget->hide();
    // Off the widget tree at once, so nothing finds it while it waits.
    widget->setParent(nullptr);
    widget->deleteLater();
}

void replaceInLayout(QBoxLayout& layout, QWidget* current, QWidget* replacement, int index, int stretch) {
    if (current != nullptr) {
        delete layout.replaceWidget(current, replacement);  // the old slot is ours to free
        retireWidget(current);
    } else {
        layout.insertWidget(index, replacement);
    }
    if (stretch != 0) layout.setStretchFactor(replacement, stretch);
    replacement->show();
}

}  // namespace tavo
