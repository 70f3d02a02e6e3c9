#pragma once

// The symbol, title and subtitle that open the destination and trust panes.

#include <QWidget>

#include <string_view>

namespace tavo {

class PaneHeader : public QWidget {
    Q_OBJECT
public:
    PaneHeader(std::string_view symbolName, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
};

}  // namespace tavo
