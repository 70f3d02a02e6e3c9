/*
 * Shows a run's count rows as a two-column grid of labels and values. setRows gets the full row
 * list from countsGridRows and rebuilds every cell, then remembers that list in shown_. A later
 * call that yields the same rows leaves the cells alone. The constructor only styles the layout
 * and hands its arguments to setRows.
 */
#include "Pictavo/Views/CountsGrid.hpp"

#include "Pictavo/Views/ActivityStyle.hpp"

#include <QGridLayout>
#include <QLabel>

namespace tavo {

using namespace activitystyle;

CountsGrid::CountsGrid(const std::vector<CountRow>& rows, bool stoppedEarly,
                       const std::optional<CameraPowerOff>& cameraPowerOff, QWidget* parent)
    : QGroupBox(parent), grid_(new QGridLayout(this)) {
    setObjectName("countsGrid");
    grid_->setHorizontalSpacing(24);
    grid_->setVerticalSpacing(6);
    grid_->setContentsMargins(6 + 6, 6 + 6, 6 + 6, 6 + 6);
    // Column 2 holds no widget. Its stretch takes the spare width, so the label and value columns
    // keep their natural widths on the left.
    grid_->setColumnStretch(2, 1);
    setRows(rows, stoppedEarly, cameraPowerOff);
}

void CountsGrid::setRows(const std::vector<CountRow>& rows, bool stoppedEarly,
                         const std::optional<CameraPowerOff>& cameraPowerOff) {
    auto all = countsGridRows(rows, stoppedEarly, cameraPowerOff);
    // Skipping needs both equal rows and cells already in place, so a grid without cells is always
    // filled.
    if (all == shown_ && grid_->count() > 0) return;
    // takeAt(0) returns null once the layout is empty. Deleting the widget removes it from the
    // box.
    while (auto* item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    shown_ = std::move(all);
    const std::size_t given = rows.size();
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        const int row = static_cast<int>(i);
        grid_->addWidget(label(QString::fromStdString(shown_[i].label), TextStyle::body, secondaryText()), row, 0,
                         Qt::AlignLeft);
        // Counts in medium weight; the early-stop note and a camera left on read as secondary text.
        const bool isCount = i < given;
        // A "Camera" row reads in the window text colour only when the camera was turned off.
        const bool turnedOff = !isCount && cameraPowerOff && shown_[i].label == "Camera" &&
                               cameraPowerOff->caseOf() == CameraPowerOff::Case::turnedOff;
        auto* value = label(QString::fromStdString(shown_[i].value), TextStyle::body,
                            isCount || turnedOff ? palette().color(QPalette::WindowText) : secondaryText());
        if (isCount) value->setFont(monospacedDigits(activitystyle::font(TextStyle::body, false, true)));
        // The object name carries the label, for example "value:Camera", so each value can be
        // found by its row's label.
        value->setObjectName(QString::fromStdString("value:" + shown_[i].label));
        grid_->addWidget(value, row, 1, Qt::AlignLeft);
    }
}

}  // namespace tavo
