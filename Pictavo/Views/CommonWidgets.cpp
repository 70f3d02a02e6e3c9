#include "Pictavo/Views/CommonWidgets.hpp"

#include "Pictavo/Views/SecondaryText.hpp"

#include <QFrame>
#include <QLabel>
#include <QPalette>

namespace tavo {

QFrame* horizontalDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    if (name != nullptr) label->setObjectName(name);
    useSecondaryText(*label);
    return label;
}

}  // namespace tavo
