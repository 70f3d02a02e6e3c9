/*
 * Hosts the tray content view in a frameless popup window and places it against an anchor
 * rectangle. popUp turns an empty anchor into a 1 by 1 rectangle at the pointer, picks the screen
 * under it (or the primary screen), sizes the window to its content and moves it to the point that
 * placement computes before showing and raising it. toggle turns a second click on the icon into a
 * hide.
 */
#include "Pictavo/Views/MenuBarPanel.hpp"

#include "Pictavo/Views/CommonWidgets.hpp"
#include "Pictavo/Views/MenuBarView.hpp"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace tavo {

MenuBarPanel::MenuBarPanel(const ViewEnvironment& env, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), view_(new MenuBarView(env, this)) {
    setObjectName("menuBarPanel");
    setWindowTitle(QStringLiteral("Pictavo"));
    // With delete-on-close off, closing the popup (an outside click or the view's closePanel) only
    // hides it, so the same panel and view are shown again next time.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // A fixed-size constraint makes the window take the view's size hint, so it grows and shrinks
    // with the view's content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(view_);
}

QPoint MenuBarPanel::placement(const QRect& anchor, const QSize& size, const QRect& available) {
    // Under the icon when the tray is at the top, above it when at the bottom;
    // centred on it, then pushed inside the free area.
    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.bottom() + 1;
    // The panel goes above only when the anchor's centre is below the free area's centre: an icon
    // at y 0..21 on a 0..1079 area (centre 539) gets the panel at y 22, one at y 1060..1079 gets y
    // = 1060 - height.
    if (anchor.center().y() > available.center().y()) y = anchor.top() - size.height();
    // The upper bound is never below the lower one, as std::clamp requires. Worked: area 0..1919,
    // width 340, icon centred at 1910 gives x 1740, clamped to 1919 - 340 + 1 = 1580.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() - size.width() + 1));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() - size.height() + 1));
    return {x, y};
}

void MenuBarPanel::popUp(const QRect& anchor) {
    const QRect at = anchor.isEmpty() ? QRect(QCursor::pos(), QSize(1, 1)) : anchor;
    QScreen* screen = QGuiApplication::screenAt(at.center());
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    // Sizing comes before reading sizeHint, so the placement uses the size of the current content.
    adjustSize();
    // With no screen at all, the panel is shown where it last was.
    if (screen != nullptr) move(placement(at, sizeHint(), screen->availableGeometry()));
    show();
    raiseWindow(*this);
    activateWindow();
}

void MenuBarPanel::toggle(const QRect& anchor) {
    if (isVisible()) {
        hide();
        return;
    }
    popUp(anchor);
}

}  // namespace tavo
