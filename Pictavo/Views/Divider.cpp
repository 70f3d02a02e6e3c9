/*
 * Makes a sunken horizontal QFrame line, owned by `parent`.
 */
#include "Pictavo/Views/Divider.hpp"

#include <QFrame>

namespace tavo {

QFrame* horizontalDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

}  // namespace tavo
