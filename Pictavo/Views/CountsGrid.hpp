#pragma once

// The grid of count rows of a run's detail, in a group box without a title;
// rows for an early stop and for the camera's power-off follow the given ones.

#include "Pictavo/Models/RunDetailContent.hpp"

#include <QGroupBox>

#include <optional>
#include <vector>

class QGridLayout;

namespace tavo {

class CountsGrid : public QGroupBox {
    Q_OBJECT
public:
    CountsGrid(const std::vector<CountRow>& rows, bool stoppedEarly, const std::optional<CameraPowerOff>& cameraPowerOff,
               QWidget* parent = nullptr);

    void setRows(const std::vector<CountRow>& rows, bool stoppedEarly, const std::optional<CameraPowerOff>& cameraPowerOff);
    // What the grid shows now, label and value per row.
    const std::vector<CountRow>& shownRows() const { return shown_; }

private:
    QGridLayout* grid_;
    std::vector<CountRow> shown_;
};

}  // namespace tavo
