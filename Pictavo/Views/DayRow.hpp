#pragma once

// One capture day in the day chooser: a marker, the day's title and first file
// names, its item count and size. In chosen-days mode the marker is a checkbox
// and a tap anywhere on the row flips the day.

#include "Pictavo/Views/DayChooserContent.hpp"
#include "Pictavo/Views/DaySelection.hpp"

#include <QWidget>

#include <functional>

class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;

namespace tavo {

class DayRow : public QWidget {
    Q_OBJECT
public:
    DayRow(const daychooser::RowContent& content, DaySelection::Mode mode, std::function<void(bool)> toggle,
           QWidget* parent = nullptr);

    bool included() const { return included_; }
    // Shows a new taken state in place (a row is never rebuilt under the
    // click that changed it).
    void setIncluded(bool included);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool included_;
    DaySelection::Mode mode_;
    std::function<void(bool)> toggle_;
    QCheckBox* check_ = nullptr;
    QLabel* marker_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
};

}  // namespace tavo
