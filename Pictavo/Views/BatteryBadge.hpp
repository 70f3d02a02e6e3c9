#pragma once

#include "Pictavo/Models/BatteryBadgeState.hpp"

#include <QWidget>

class QLabel;

namespace tavo {

// The small battery indicator after a camera's name: a battery filled to the
// level in the level's colour, and a short text. One accessible element.
class BatteryBadge : public QWidget {
    Q_OBJECT
public:
    explicit BatteryBadge(QWidget* parent = nullptr);

    void setState(const BatteryBadgeState& state);
    const BatteryBadgeState& state() const { return state_; }

private:
    BatteryBadgeState state_;
    QLabel* symbol_;
    QLabel* text_;
};

}  // namespace tavo
