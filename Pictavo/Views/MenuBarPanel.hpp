#pragma once

#include "Pictavo/Views/ViewEnvironment.hpp"

#include <QRect>
#include <QWidget>

namespace tavo {

class MenuBarView;

// The frameless popup the tray icon opens, holding the panel's content. It
// closes when the user clicks elsewhere, like a menu.
class MenuBarPanel : public QWidget {
    Q_OBJECT
public:
    explicit MenuBarPanel(const ViewEnvironment& env, QWidget* parent = nullptr);

    MenuBarView* view() const { return view_; }

    // Shows the panel next to `anchor` (the tray icon's screen rectangle; an
    // empty one means "at the pointer"), kept inside the screen.
    void popUp(const QRect& anchor);
    // Shows it when hidden, hides it when shown (a second click on the icon).
    void toggle(const QRect& anchor);

    // Where the panel goes for an anchor, a panel size and the screen's free area.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& available);

private:
    MenuBarView* view_;
};

}  // namespace tavo
