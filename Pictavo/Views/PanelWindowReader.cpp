#include "Pictavo/Views/PanelWindowReader.hpp"

#include <QEvent>

namespace tavo {

PanelWindowReader::PanelWindowReader(OnWindow onWindow, QWidget* parent) : QWidget(parent), onWindow_(std::move(onWindow)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
}

bool PanelWindowReader::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (!onWindow_) return handled;
    // Show and Hide reach a child whenever its window appears or goes away.
    if (event->type() == QEvent::Show) onWindow_(window());
    if (event->type() == QEvent::Hide) onWindow_(nullptr);
    return handled;
}

}  // namespace tavo
