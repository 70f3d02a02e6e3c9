/*
 * Keeps a process-wide activation policy and applies it to windows that prepareWindow has marked.
 * activate picks the active window, or else a visible marked one.
 */
#include "Pictavo/PlatformTaskbar.hpp"

#include "Pictavo/Views/CommonWidgets.hpp"

#include <QApplication>
#include <QWidget>
#include <QWindow>

namespace tavo {
namespace {

ActivationPolicy& currentPolicy() {
    static ActivationPolicy policy = ActivationPolicy::regular;
    return policy;
}

// Our windows: top-level widgets that are real windows, not popups (the tray
// panel) or the desktop's own helpers.
bool isApplicationWindow(const QWidget* widget) {
    const auto type = widget->windowType();
    // The property is set only by prepareWindow, so unmarked windows are never changed or chosen.
    return widget->isWindow() && (type == Qt::Window || type == Qt::Tool || type == Qt::Dialog) &&
           widget->property("pictavoWindow").toBool();
}

void applyTo(QWidget& window, ActivationPolicy policy) {
    const bool wasVisible = window.isVisible();
    const bool wantTool = policy == ActivationPolicy::accessory;
    const bool isTool = window.windowType() == Qt::Tool;
    if (wantTool == isTool) return;
    window.setWindowFlag(Qt::Tool, wantTool);
    // Qt::Tool shares the Window bit, so clearing Tool also clears Window. Setting Window back
    // leaves an ordinary window; a former Dialog comes back as Window.
    window.setWindowFlag(Qt::Window, true);
    // Changing the flags hides a window; put it back where it was.
    if (wasVisible) window.show();
}

}  // namespace

void PlatformTaskbar::setActivationPolicy(ActivationPolicy policy) {
    currentPolicy() = policy;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isApplicationWindow(widget)) applyTo(*widget, policy);
    }
}

ActivationPolicy PlatformTaskbar::activationPolicy() {
    return currentPolicy();
}

void PlatformTaskbar::prepareWindow(QWidget& window) {
    window.setProperty("pictavoWindow", true);
    applyTo(window, currentPolicy());
}

void PlatformTaskbar::activate(bool force) {
    QWidget* target = QApplication::activeWindow();
    if (target == nullptr) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            // The last match in topLevelWidgets order wins.
            if (isApplicationWindow(widget) && widget->isVisible()) target = widget;
        }
    }
    if (target == nullptr) return;
    if (force) raiseWindow(*target);
    target->activateWindow();
}

}  // namespace tavo
