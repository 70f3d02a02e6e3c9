#pragma once

// The 48-point tile that opens a Sync window header: a white symbol on a
// rounded gradient of the tint colour.

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <string>

namespace tavo {

class SymbolTile : public QWidget {
    Q_OBJECT
public:
    SymbolTile(const std::string& symbolName, const QColor& tint, QWidget* parent = nullptr);

    const QColor& tint() const { return tint_; }
    const std::string& symbolName() const { return symbolName_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::string symbolName_;
    QColor tint_;
    QPixmap symbol_;
};

}  // namespace tavo
