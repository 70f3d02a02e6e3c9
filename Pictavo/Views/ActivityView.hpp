#pragma once

// The content of the Activity window: the running jobs and the run history in
// a list on the left, the detail of the selected row on the right. Everything
// comes from ActivityModel; the list's selection is the model's selectedRunID.

#include "Pictavo/Views/ViewEnvironment.hpp"
#include "TavoCore/RunItem.hpp"
#include "TavoCore/RunRecord.hpp"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class QListWidget;
class QScrollArea;
class QSplitter;
class QStackedWidget;

namespace tavo {

class EmptyStateView;
class LiveRun;

class ActivityView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityView(const ViewEnvironment& env, QWidget* parent = nullptr);

    static constexpr const char* nothingYetDescription = "Imports, syncs, and reviews appear here as they happen.";
    // The size the window opens at.
    static constexpr QSize defaultSize{820, 500};

protected:
    // Each showing reads the history again.
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void rebuildList();
    void showSelectionInList();
    void refreshDetail();
    void selectionChangedInList();

    ViewEnvironment env_;
    QSplitter* splitter_;
    QStackedWidget* listStack_;
    EmptyStateView* nothingYet_;
    QListWidget* list_;
    QStackedWidget* detailStack_;
    EmptyStateView* noSelection_;
    QWidget* detail_ = nullptr;

    // What the list and the detail show now, so they are rebuilt only on change.
    std::vector<std::shared_ptr<LiveRun>> shownLive_;
    std::vector<RunRecord> shownRuns_;
    std::shared_ptr<LiveRun> shownLiveDetail_;
    std::optional<RunRecord> shownRunDetail_;
    std::vector<RunItem> shownItems_;
    bool updatingList_ = false;
};

}  // namespace tavo
