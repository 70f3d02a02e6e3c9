/*
 * Builds small shared widgets and a window helper. Each function stands alone and keeps no state
 * between calls, and every new widget is owned by the given parent.
 */
#include "Pictavo/Views/CommonWidgets.hpp"

#include "Pictavo/Views/SecondaryText.hpp"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>

namespace tavo {

void raiseWindow(QWidget& window) {
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) return;
    window.raise();
}

QFrame* horizontalDivider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

QProgressBar* progressBar(QWidget* parent) {
    auto* bar = new QProgressBar(parent);
    // The lambda's context object is the bar itself, so the connection goes away when the bar is
    // destroyed.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [bar] { bar->update(); });
    return bar;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent, const char* name) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Without a name, the object name is left as it is.
    if (name != nullptr) label->setObjectName(name);
    useSecondaryText(*label);
    return label;
}

}  // namespace tavo
