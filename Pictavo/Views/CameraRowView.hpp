#pragma once

#include "Pictavo/Models/CameraRowState.hpp"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tavo {

class BatteryBadge;
class PresenceDot;

// One registered camera in the tray panel: presence dot, name with battery
// badge, one action button, status line, progress bar and detail line. It
// shows a CameraRowState and calls exactly one of its actions when its button
// or its failure line is pressed; it keeps no state of its own.
class CameraRowView : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> sync;
        std::function<void()> cancel;
        std::function<void()> showSync;
        std::function<void()> showActivity;
    };

    explicit CameraRowView(Actions actions, QWidget* parent = nullptr);

    void setState(const CameraRowState& state);
    const CameraRowState& state() const { return state_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressButton();

    Actions actions_;
    CameraRowState state_;
    PresenceDot* dot_;
    QLabel* name_;
    BatteryBadge* battery_;
    QPushButton* button_;
    QLabel* status_;
    QProgressBar* progress_;
    QLabel* detail_;
};

}  // namespace tavo
