#pragma once

// The pane in which the user picks the capture days a pass takes (a first
// import) or keeps (a review). It edits the window's DaySelection in place and
// says so with selectionChanged(); it calls no model.

#include "ImportPipeline/DaySummary.hpp"
#include "Pictavo/Models/SyncFlowPurpose.hpp"
#include "Pictavo/Views/DaySelection.hpp"
#include "TavoRuntime/Clock.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QButtonGroup;
class QCheckBox;
class QDateEdit;
class QLabel;
class QVBoxLayout;

namespace tavo {

class DayRow;

class DayChooser : public QWidget {
    Q_OBJECT
public:
    struct Content {
        std::vector<DaySummary> days;
        SyncFlowPurpose purpose = SyncFlowPurpose::sync();
        std::string destinationName;
        std::string removalExplanation;
        std::optional<std::string> note;

        friend bool operator==(const Content&, const Content&) = default;
    };

    // `selection` belongs to the window and outlives the pane. Showing the
    // pane chooses every listed day.
    DayChooser(Content content, DaySelection& selection, std::shared_ptr<Clock> clock, QWidget* parent = nullptr);

    // New values from the model; a new day list chooses all of its days again.
    void setContent(Content content);

signals:
    void selectionChanged();

private:
    void edit(const std::function<void(DaySelection&)>& change);
    void refresh();
    void rebuildRows();

    Content content_;
    DaySelection& selection_;
    std::shared_ptr<Clock> clock_;
    DaySelection::Mode shownMode_;

    QLabel* explanation_ = nullptr;
    QButtonGroup* modes_ = nullptr;
    QWidget* dateRow_ = nullptr;
    QDateEdit* datePicker_ = nullptr;
    QWidget* daysRow_ = nullptr;
    QCheckBox* allDays_ = nullptr;
    QLabel* chosenCount_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<DayRow*> rows_;
    QWidget* note_ = nullptr;
    QLabel* noteText_ = nullptr;
};

}  // namespace tavo
