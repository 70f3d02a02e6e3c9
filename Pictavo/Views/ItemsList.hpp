#pragma once

// The "Files worth a look" box: one line per notable file, with the kind's
// symbol, the file name and the message, which wraps instead of being cut.

#include "Pictavo/Models/RunDetailContent.hpp"

#include <QGroupBox>

#include <vector>

class QVBoxLayout;

namespace tavo {

class ItemsList : public QGroupBox {
    Q_OBJECT
public:
    explicit ItemsList(const std::vector<ItemLine>& items, QWidget* parent = nullptr);

    void setItems(const std::vector<ItemLine>& items);
    const std::vector<ItemLine>& items() const { return items_; }

private:
    QVBoxLayout* lines_;
    std::vector<ItemLine> items_;
};

}  // namespace tavo
