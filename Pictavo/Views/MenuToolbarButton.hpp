#pragma once

#include <QToolButton>

#include <functional>
#include <string>

namespace tavo {

// A small toolbar button of the tray panel: a symbol over a one-word title,
// in a 54 by 44 frame that is its whole hit area, with a help tag. The title
// is also its accessible name unless one is set from outside.
class MenuToolbarButton : public QToolButton {
    Q_OBJECT
public:
    MenuToolbarButton(const std::string& title, const std::string& symbol, const std::string& help,
                      std::function<void()> action, QWidget* parent = nullptr);
};

}  // namespace tavo
