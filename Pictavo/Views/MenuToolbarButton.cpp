/*
 * Builds a tray toolbar button: an icon in the primary colour at 20 px, a caption at 80% of the
 * default font size, and a click that runs the given action. The caption is elided to 52 px so it
 * fits the 54 px frame with room to spare.
 */
#include "Pictavo/Views/MenuToolbarButton.hpp"

#include "Pictavo/Views/MenuBarPalette.hpp"

namespace tavo {

MenuToolbarButton::MenuToolbarButton(const std::string& title, const std::string& symbol, const std::string& help,
                                     std::function<void()> action, QWidget* parent)
    : QToolButton(parent) {
    const QString text = QString::fromStdString(title);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setAutoRaise(true);  // borderless
    setIcon(menuBarSymbol(symbol, menuBarColour(MenuBarColor::primary, palette()), 20));
    setIconSize(QSize(20, 20));
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.8);
    setFont(caption);
    // One line: a title wider than the frame is cut, never wrapped.
    setText(fontMetrics().elidedText(text, Qt::ElideRight, 52));
    setFixedSize(54, 44);
    setToolTip(QString::fromStdString(help));
    setAccessibleName(text);
    // The action is moved into the handler; an empty function makes the click do nothing.
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

}  // namespace tavo
